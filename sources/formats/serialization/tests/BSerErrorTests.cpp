/*
 * Pins the code and message of each serialization error and checks that they survive copying and
 * slicing, and that errors sharing a code can still be caught separately by class.
 */
#include "formats/serialization/BSerError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

template <class Error>
void expectKind(int32_t code, const std::string& message)
{
    // Thrown by its own type but caught as std::runtime_error, so this also proves that handlers
    // for the standard base see the error.
    try {
        throw Error();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
        const auto* serError = dynamic_cast<const SER::BSerError*>(&e);
        ASSERT_NE(serError, nullptr);
        EXPECT_EQ(serError->GetCode(), code);
    }
    // A copy keeps message and code.
    const Error original;
    const Error copy(original);
    // Slicing drops the derived part, so message and code must be held by the BSerError base.
    SER::BSerError sliced = original;
    EXPECT_EQ(std::string(copy.what()), message);
    EXPECT_EQ(copy.GetCode(), code);
    EXPECT_EQ(std::string(sliced.what()), message);
    EXPECT_EQ(sliced.GetCode(), code);
}

TEST(BSerError, KindsCarryTheirCodesAndMessages)
{
    expectKind<SER::BUserAbort>(1, "user abort");
    expectKind<SER::BWrongChunk>(3, "unexpected data chunk (file corrupt)");
    expectKind<SER::BWrongValue>(3, "wrong value (file corrupt)");
    expectKind<SER::BUnknownVersion>(4, "unknown struct version");
    expectKind<SER::BStreamBadRead>(5, "could not read");
    expectKind<SER::BStreamBadWrite>(6, "could not write");
    expectKind<SER::BFutureVersion>(8, "future application version needed");
}

TEST(BSerError, KindsSharingACodeAreToldApartByClass)
{
    // Catches by class because both kinds carry code 3; were one derived from the other, a handler
    // could take the wrong one.
    const auto kindOf = [](const std::function<void()>& thrower) -> std::string {
        try {
            thrower();
        } catch (const SER::BWrongValue&) {
            return "value";
        } catch (const SER::BWrongChunk&) {
            return "chunk";
        }
        return "none";
    };
    EXPECT_EQ(kindOf([] { throw SER::BWrongChunk(); }), "chunk");
    EXPECT_EQ(kindOf([] { throw SER::BWrongValue(); }), "value");
}

} // namespace
