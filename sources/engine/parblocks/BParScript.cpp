#include "engine/parblocks/BParScript.h"

#include "formats/serialization/BSerError.h"

#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

void BParScript::Reset()
{
    password.Clear();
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
}

void BParScript::OnBeforeWrite(PatchStreamContext*)
{
    if (!passwordDigest.empty())
        storedFlagC = false;
}

void BParScript::OnBeforeRead(PatchStreamContext*)
{
    textList.clear();
    savedDigest = std::move(passwordDigest);
    passwordDigest.clear();
}

void BParScript::OnAfterRead(uint16_t version, PatchStreamContext*)
{
    readMarker = true;
    // Only the older version carries the password: a password still held
    // from before a newer read must not replace the digest just read.
    if (version < kVersion && password.GetLength() > 1)
        passwordDigest = ComputeDigest(password.c_str());
    if (!passwordDigest.empty() && passwordDigest != savedDigest)
        stateValid = false;
    savedDigest.clear();
}

void BParScript::Read(OV::GP::Stream&, uint16_t version, PatchStreamContext*)
{
    if (version != kVersion && version != kPasswordVersion)
        throw SER::BUnknownVersion();
}

void BParScript::Write(OV::GP::Stream&, PatchStreamContext*)
{
}

void BParScript::SetPassword(const char* newPassword)
{
    if (newPassword == nullptr || newPassword[0] == '\0')
    {
        password.Clear();
        passwordDigest.clear();
        return;
    }
    passwordDigest = ComputeDigest(newPassword);
    password = newPassword;
}

bool BParScript::MatchesPassword(const char* candidate) const
{
    if (!IsLocked())
        return true;
    if (candidate == nullptr)
        return false;
    return ComputeDigest(candidate) == passwordDigest;
}

BParScript::Digest BParScript::ComputeDigest(std::string_view source)
{
    Digest digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(source.data(), source.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != kDigestSize)
        throw std::runtime_error("MD5 digest unavailable");
    digest.resize(length);
    return digest;
}

void BParScriptSlots::Reset()
{
    for (BParScript& slot : slots_)
        slot.Reset();
}
