/*
 * Loads, stores and locks a script slot. A load runs in three stages that rely on their order:
 * OnBeforeRead sets the held digest aside and empties the value list, Read fills the slot, and
 * OnAfterRead compares the digests and requests a rebuild. ReadBody gathers the body in locals and
 * moves them into the slot after the last stream check. The password functions work on digests
 * alone, and an empty digest means unlocked.
 */
#include "engine/parblocks/BParScript.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Digest.h"
#include "gp/Stream.h"

#include <cstring>

void BParScript::Reset()
{
    savedDigest.clear();
    text.Clear();
    passwordDigest.clear();
    textA.Clear();
    textB.Clear();
    storedFlagA = false;
    storedFlagB = false;
    readMarker = false;
    textList.clear();
    storedFlagC = false;
    stateValid = false;
    applyPending = false;
    edited = false;
    running = false;
    bypass = false;
    unlocked = false;
    fromClipboard = false;
    linkedFileName.clear();
    replacementText.clear();
    replacementPending = false;
    compileError.clear();
}

// This changes the slot itself and not just the stored byte: once a locked script has been saved,
// IsEditorOpen() returns false.
void BParScript::OnBeforeWrite(PatchStreamContext*)
{
    if (!passwordDigest.empty())
        storedFlagC = false;
}

void BParScript::OnBeforeRead(PatchStreamContext*)
{
    // ReadBody appends to this list, so entries left here would end up in front of the loaded
    // ones.
    textList.clear();
    savedDigest = std::move(passwordDigest);
    // A moved-from vector need not be empty, and the handler in Read tests for exactly that.
    passwordDigest.clear();
}

void BParScript::OnAfterRead(uint16_t, PatchStreamContext*)
{
    readMarker = true;
    // A loaded script starts from scratch: rebuilt, then initialised with its stored values.
    applyPending = true;
    // Only a new, non-empty digest drops the state. Loading the same lock again, or a script
    // without one, leaves stateValid as it is.
    if (!passwordDigest.empty() && passwordDigest != savedDigest)
        stateValid = false;
    savedDigest.clear();
}

void BParScript::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion && version != kPasswordVersion)
        throw SER::BUnknownVersion();
    try
    {
        // ReadBody assigns passwordDigest only after its last read, so when it throws the digest
        // is still empty from OnBeforeRead and the saved one can go back.
        ReadBody(stream, version, context);
    }
    catch (...)
    {
        // A failed read keeps the lock the slot had.
        if (passwordDigest.empty())
            passwordDigest = savedDigest;
        throw;
    }
}

void BParScript::ReadBody(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    BPoolString inText = text;
    SER::ReadPoolString(stream, inText);
    // The stream holds flag C ahead of A and B; Write keeps the same order.
    const bool flagC = stream.readUInt8() != 0;
    const bool flagA = stream.readUInt8() != 0;
    const bool flagB = stream.readUInt8() != 0;
    SER::CheckRead(stream);
    Digest digest;
    if (version == kPasswordVersion)
    {
        // The password travels in clear text here: only its digest is kept,
        // and the next write stores the digest form.
        BPoolString clearPassword;
        SER::ReadPoolString(stream, clearPassword);
        SER::CheckRead(stream);
        if (clearPassword.GetLength() > 1)
            digest = ComputeDigest(clearPassword.c_str());
        clearPassword.Clear();
    }
    else
    {
        // A count of 0 leaves the digest empty, which makes the slot unlocked.
        const uint32_t count = SER::ReadStoredCount(stream, 1, kMaxStoredDigest);
        digest.resize(count);
        if (count > 0 && stream.readBytes(digest.data(), count) != count)
            throw SER::BStreamBadRead();
    }
    BPoolString inA = textA;
    BPoolString inB = textB;
    SER::ReadPoolString(stream, inA);
    SER::ReadPoolString(stream, inB);
    std::vector<BPoolString> inList;
    SER::ReadPoolStringList(stream, inList, context);
    SER::CheckRead(stream);

    // Nothing below touches the stream any more, so the fields change together.
    text = std::move(inText);
    storedFlagC = flagC;
    storedFlagA = flagA;
    storedFlagB = flagB;
    passwordDigest = std::move(digest);
    textA = std::move(inA);
    textB = std::move(inB);
    for (BPoolString& entry : inList)
        textList.push_back(std::move(entry));
}

void BParScript::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::WritePoolString(stream, text);
    stream.writeUInt8(storedFlagC ? 1 : 0);
    stream.writeUInt8(storedFlagA ? 1 : 0);
    stream.writeUInt8(storedFlagB ? 1 : 0);
    // The count is written for an unlocked script too, as 0, because ReadBody expects one in this
    // version.
    SER::WriteStoredCount(stream, static_cast<uint32_t>(passwordDigest.size()));
    if (!passwordDigest.empty())
        stream.writeBytes(passwordDigest.data(), passwordDigest.size());
    SER::WritePoolString(stream, textA);
    SER::WritePoolString(stream, textB);
    SER::WritePoolStringList(stream, textList, context);
    SER::CheckWrite(stream);
}

void BParScript::SetPassword(const char* newPassword)
{
    // Without this test an empty password would get a digest of its own and lock the slot.
    if (newPassword == nullptr || newPassword[0] == '\0')
    {
        passwordDigest.clear();
        return;
    }
    passwordDigest = ComputeDigest(newPassword);
}

bool BParScript::MatchesPassword(const char* candidate) const
{
    if (!IsLocked())
        return true;
    if (candidate == nullptr)
        return false;
    // Every byte is compared whatever the earlier ones were, so the time
    // taken tells nothing about how much of a guess was right. The lock only
    // keeps the source from view in the editor; an unsalted MD5 protects
    // nothing against someone with the file.
    const Digest digest = ComputeDigest(candidate);
    // A stored digest may have another length than a computed one; this test keeps the loop inside
    // both.
    if (digest.size() != passwordDigest.size())
        return false;
    uint8_t difference = 0;
    // Equal bytes give 0 and any differing bit stays set: 0x3A against 0x38 leaves 0x02, whatever
    // follows.
    for (size_t i = 0; i < digest.size(); ++i)
        difference = static_cast<uint8_t>(difference | (digest[i] ^ passwordDigest[i]));
    return difference == 0;
}

BParScript::Digest BParScript::ComputeDigest(std::string_view source)
{
    // Hashes exactly the bytes of the view, so a C string passed in is taken without its
    // terminating zero.
    return OV::GP::digestBytes(source.data(), source.size(), OV::GP::kDigestMD5);
}

// Clears all eight slots, including those that are not stored.
void BParScriptSlots::Reset()
{
    for (BParScript& slot : slots_)
        slot.Reset();
}
