/*
 * Checks MD5, SHA-1 and SHA-256 against fixed hex texts through the one-shot functions, and
 * SHA-256 also through a stream fed in pieces. The one-shot hex digest is the reference for the
 * stream, so the known vectors back both paths. Two tests concern the crypto library instead: in
 * one, eight threads digest at once; in the other, a fresh process asks the dynamic loader whether
 * the library is mapped before and after certain digests. A loaded library is state of the whole
 * process, so that check can't share one with the rest.
 */
#include "gp/Base64.h"
#include "gp/Digest.h"
#include "gp/HexText.h"
#include "gp/Sha256.h"

#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The published vectors of RFC 1321, FIPS 180 and RFC 6234.
TEST(Digest, PublishedTestVectors)
{
    // Exactly 15625 blocks of 64 bytes, so the padding needs a block of its own.
    const std::string million(1000000, 'a');
    const std::string digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    // 56 characters: with the marker byte and 8 length bytes that makes 65, one more than a block
    // holds, so the padding spills into a second block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        std::string text;
        int32_t algorithm;
        const char* hex;
    };
    // Padding adds at least 9 bytes, one marker and eight of length. 55 + 9 = 64 still fits one
    // block and 56 + 9 = 65 does not; likewise 119 + 9 = 128 fits two and 120 needs a third.
    const std::vector<Case> cases = {
        {"", OV::GP::kDigestMD5, "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", OV::GP::kDigestMD5, "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", OV::GP::kDigestMD5, "f96b697d7cb7938d525a2f31aaf161d0"},
        {digits, OV::GP::kDigestMD5, "57edf4a22be3c955ac49da2e2107b67a"},
        // Either side of where the length no longer fits the last block (Python's hashlib).
        {std::string(55, 'a'), OV::GP::kDigestMD5, "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), OV::GP::kDigestMD5, "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), OV::GP::kDigestMD5, "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), OV::GP::kDigestMD5, "014842d480b571495a4a0363793f7367"},
        {std::string(119, 'a'), OV::GP::kDigestMD5, "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), OV::GP::kDigestMD5, "5f61c0ccad4cac44c75ff505e1f1e537"},
        {"", OV::GP::kDigestSHA1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", OV::GP::kDigestSHA1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {twoBlocks, OV::GP::kDigestSHA1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {million, OV::GP::kDigestSHA1, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", OV::GP::kDigestSHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", OV::GP::kDigestSHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {twoBlocks, OV::GP::kDigestSHA256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, OV::GP::kDigestSHA256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Either side of where the length no longer fits the last block (Python's hashlib).
        {std::string(55, 'a'), OV::GP::kDigestSHA256, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), OV::GP::kDigestSHA256, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), OV::GP::kDigestSHA256, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) {
        // The text is cut to 20 characters so that a failure doesn't print a million letters.
        EXPECT_EQ(OV::GP::digestHexOfText(c.text, c.algorithm), c.hex) << c.text.substr(0, 20) << " " << c.algorithm;
        EXPECT_EQ(OV::GP::digestBytes(c.text.data(), c.text.size(), c.algorithm).size() * 2, std::strlen(c.hex));
    }
    // No data is no bytes, whatever the length says; other algorithms answer nothing.
    EXPECT_EQ(OV::GP::digestHex(nullptr, 5, OV::GP::kDigestMD5), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(OV::GP::digestHex("abc", 3, 4), "");
    EXPECT_TRUE(OV::GP::digestBytes("abc", 3, 0).empty());
}

TEST(Digest, Sha256OfPiecesIsThatOfTheWhole)
{
    // Pieces that end inside, at and across a block's edge, and empty ones.
    std::string text;
    // 64 is not a multiple of 26, so neighbouring blocks differ and one that is skipped or swapped
    // with the next changes the digest.
    for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
    const std::string whole = OV::GP::digestHexOfText(text, OV::GP::kDigestSHA256);
    for (const size_t piece : {size_t(1), size_t(7), size_t(55), size_t(63), size_t(64), size_t(65), size_t(130)}) {
        OV::GP::Sha256Stream stream;
        for (size_t at = 0; at < text.size(); at += piece) {
            // The last piece may be shorter: 1000 = 142 * 7 + 6 leaves 6 bytes for pieces of 7,
            // and a full piece would read past the text.
            stream.add(text.data() + at, std::min(piece, text.size() - at));
            // An empty piece must leave a partly filled block as it is.
            stream.add(text.data(), 0);
        }
        const auto digest = stream.finish();
        EXPECT_EQ(OV::GP::toHex(digest.data(), digest.size()), whole) << piece;
    }
}

TEST(Digest, ThreadsDigestAtOnceFromTheFirstCall)
{
    // Run alone, the library loads while all of them ask.
    std::vector<int> wrong(8, 0);
    // One slot per thread, sized before the first thread starts and not resized after, so the
    // threads need no lock.
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&wrong, t] {
            for (int round = 0; round < 50; ++round) {
                const uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
                // A mismatch adds 1, so the slots count failures and the assertion stays on the
                // main thread.
                wrong[t] += OV::GP::digestHexOfText("abc", OV::GP::kDigestMD5) != "900150983cd24fb0d6963f7d28e17f72";
                wrong[t] += OV::GP::digestHexOfText("abc", OV::GP::kDigestSHA1) != "a9993e364706816aba3e25717850c26c9cd0d89d";
                wrong[t] += OV::GP::encodeBase64(foobar, sizeof(foobar)) != "Zm9vYmFy";
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

bool digestTestCryptoMapped()
{
    // The walk over the loaded objects stops at the first callback that returns nonzero and hands
    // that value back; 0 means it ended without a match.
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return info->dlpi_name != nullptr && std::string(info->dlpi_name).find("libcrypto") != std::string::npos
                              ? 1
                              : 0;
               },
               nullptr) != 0;
}

TEST(Digest, CryptoLibraryLoadsWithTheFirstDigestOnly)
{
    // A process of its own: the other tests here load the library first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that failed: 1 mapped before any digest, 4 after MD5, 5 after
    // SHA-256, 2 no SHA-1 digest, 3 still not mapped after SHA-1. SHA-1 must come last, because
    // once the library is mapped the earlier checks can't hold.
    EXPECT_EXIT(
        {
            if (digestTestCryptoMapped()) std::exit(1);
            // Every load takes an MD5 of the patch header, and every start a SHA-256 of the usage
            // client's id: those two are the library's own.
            if (OV::GP::digestHexOfText("abc", OV::GP::kDigestMD5).empty() || digestTestCryptoMapped()) std::exit(4);
            if (OV::GP::digestHexOfText("abc", OV::GP::kDigestSHA256).empty() || digestTestCryptoMapped()) std::exit(5);
            if (OV::GP::digestHexOfText("abc", OV::GP::kDigestSHA1).empty()) std::exit(2);
            std::exit(digestTestCryptoMapped() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
