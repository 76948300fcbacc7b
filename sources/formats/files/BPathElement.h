#pragma once
// One element of a BPath: an interned UTF-8 name, a kind and an extra value.
// Equal names share one interned string, so names compare by pointer.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::GP {
class InternedString;
}

enum BPathElementKind : uint16_t {
    kPathRoot = 1,            // drive or volume; may have an empty name
    kPathFolder = 2,
    kPathParent = 3,          // a step to the parent folder
    kPathFile = 4,            // file name, only as the last element
    kPathLibrary = 5,         // library root, library number in the extra
    kPathFactory = 6,         // factory content root
    kPathEmpty = 7,
    kPathMonolith = 8,        // monolith file; the elements after it lie inside
    kPathContainer = 9,       // file container; the elements after it lie inside
    kPathLibraryCoded = 10,   // library root, number as binary-coded decimal in the extra
    kPathLibraryUnnumbered = 11,
};

// Names in the encoded text: UTF-16 code units below 32 or from 128 on as "%" +
// 4 lower-case hex digits, "%" as "%%".
void AppendEscapedName(std::string& text, std::string_view name, bool append);
size_t EscapedNameLength(std::string_view name);
// The name of a token: `length` coded characters, escaped or ANSI. False when the
// coding runs past the length.
bool DecodeTokenText(std::string& out, std::string_view coded, bool ansi);
// Up to four hex digits, either case; reading stops at the first other character.
uint16_t ParseHex4(std::string_view text);
// ANSI code page <-> UTF-8; characters the code page lacks become '_'.
void AssignUtf8FromAnsi(std::string& out, const char* text);
void AssignAnsiFromUtf8(std::string& out, std::string_view text);

// How the number fields of a token (a name length, a library number) are
// read. Texts as earlier builds wrote them pad a field to three digits and
// write a wider one without leading zero; `fixed` texts pad every field to
// `digits` and hold only the codes the writer writes. `strict` refuses unknown
// codes, which older readers took as elements without kind.
struct PathTokenReading {
    size_t digits = 3;
    bool strict = false;
    bool fixed = false;
};

// One token of the encoded text as read, its name not yet interned: a search
// through the possible readings of a text interns only the one it keeps.
struct PathToken {
    uint16_t kind = 0;
    uint16_t extra = 0;
    std::string name;
};
// Answers the characters the token at the text's start takes, 0 when it runs
// past the end or is malformed (the token is then unchanged).
size_t ReadPathToken(std::string_view text, bool ansiNames, PathTokenReading reading, PathToken& token);

class BPathElement {
public:
    // The interned empty name, kind 0, extra 0.
    BPathElement();
    BPathElement(std::string_view name, uint16_t kind, uint16_t extra = 0);

    // Interns the text (a null text is the empty name).
    void SetName(const char* name);
    void SetName(std::string_view name);
    const std::string& GetName() const;
    const char* GetNameC() const;
    const OV::GP::InternedString* GetInterned() const { return name_; }
    // The low 32 bits of the name's CityHash64.
    uint32_t GetNameHash() const;

    uint16_t GetKind() const { return kind_; }
    void SetKind(uint16_t kind) { kind_ = kind; }
    uint16_t GetExtra() const { return extra_; }
    void SetExtra(uint16_t extra) { extra_ = extra; }

    // Cuts the name before its last '.' unless that dot comes first.
    void RemoveExtension();

    // One token of the encoded text (names escaped UTF-16, or ANSI with the
    // flag) into this element; answers as ReadPathToken.
    size_t ParsePersistent(std::string_view text, bool ansiNames, PathTokenReading reading = {});
    // Appends this element's token, every number field zero-padded to at
    // least `digits` digits; answers the digits of its widest field (3 for a
    // token without one).
    size_t ToToken(std::string& text, size_t digits = 3) const;
    // Whether the element has a token (kind 7 and unknown kinds have none), and
    // whether `read` is what that token reads back as: the fields the token
    // carries, kind 5 as kind 10.
    bool HasToken() const;
    bool IsReadBackAs(const PathToken& read) const;
    // The name's length in the encoded text.
    static size_t EscapedLength(std::string_view name);

    // The shared interned empty name.
    static const OV::GP::InternedString* EmptyName();

private:
    const OV::GP::InternedString* name_;
    uint16_t kind_ = 0;
    uint16_t extra_ = 0;
};
