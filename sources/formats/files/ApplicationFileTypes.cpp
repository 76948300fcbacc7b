#include "formats/files/ApplicationFileTypes.h"

#include "gp/FileType.h"

#include <initializer_list>

namespace {

using OV::GP::FileKind;
using OV::GP::FileType;

OV::GP::FileTypeScope g_applicationTypes;

struct TypeRow {
    const char* name;
    const char* pluralName;
    const char* extension;
    const char* code;
};

// Each type also gets a group of its own name; `group` (when given) holds it too.
// Answers the last type added.
const FileType* addTypes(std::initializer_list<TypeRow> rows, const FileKind* group)
{
    const FileType* last = nullptr;
    for (const TypeRow& row : rows)
        last = group != nullptr ? FileType::add(row.name, row.pluralName, row.extension, row.code, group)
                                : FileType::add(row.name, row.pluralName, row.extension, row.code);
    return last;
}

} // namespace

void RegisterApplicationFileTypes()
{
    g_applicationTypes = OV::GP::beginFileTypeRegistration();

    const FileKind* cells = OV::GP::createFileKind("Jembalo Cell", "Jembalo Cells");
    addTypes({{"Jembalo 2 Cell", "Jembalo 2 Cells", "cel", "OVJ2"},
              {"Jembalo 3 Cell", "Jembalo 3 Cells", "cl3", "Oj3C"},
              {"Jembalo 4 Cell", "Jembalo 4 Cells", "qjcl", "Oj4C"}},
             cells);
    const FileKind* kits = OV::GP::createFileKind("Jembalo Kit", "Jembalo Kits");
    const FileType* kit1 = addTypes({{"Jembalo 1 Kit", "Jembalo 1 Kits", "kit", "OVJ1"}}, kits);
    const FileType* kit2 = addTypes({{"Jembalo 2 Kit", "Jembalo 2 Kits", "kt2", "OVJ2"}}, kits);
    const FileType* kit3 = addTypes({{"Jembalo 3 Kit", "Jembalo 3 Kits", "kt3", "Oj3K"}}, kits);
    addTypes({{"Jembalo 4 Kit", "Jembalo 4 Kits", "qjkt", "Oj4K"}}, kits);
    addTypes({{"Jembalo 3 Master Effect Chain Preset", "Jembalo 3 Master Effect Chain Presets", "j3m", "Oj3M"},
              {"Jembalo 3 Automation Map", "Jembalo 3 Automation Maps", "j3a", "Oj3A"},
              {"Jembalo 3 Effect Preset", "Jembalo 3 Effect Presets", "j3p", "Oj3P"},
              {"Jembalo 4 Effect Preset", "Jembalo 4 Effect Presets", "qjfx", "Oj4P"}},
             nullptr);

    const FileType* qzi = addTypes({{"QZI File", "QZI Files", "qzi", "OvTI"}}, nullptr);
    const FileType* qzsn = addTypes({{"QZSN File", "QZSN Files", "qzsn", "QZSn"}}, nullptr);
    const FileType* qzm = addTypes({{"QZM File", "QZM Files", "qzm", "OvTM"}}, nullptr);
    const FileType* qzb = addTypes({{"QZB File", "QZB Files", "qzb", "OvTB"}}, nullptr);
    const FileType* qza = addTypes({{"QZA File", "QZA Files", "qza", "QZSA"}}, nullptr);
    const FileType* qcw = addTypes({{"QCW File", "QCW Files", "qcw", "????"}}, nullptr);
    const FileType* qzx = addTypes({{"QZX File", "QZX Files", "qzx", "????"}}, nullptr);
    const FileType* qzs = addTypes({{"QZS File", "QZS Files", "qzs", "????"}}, nullptr);
    const FileType* qzr = addTypes({{"QZR File", "QZR Files", "qzr", "OvTr"}}, nullptr);
    const FileType* rex = addTypes({{"REX File", "REX Files", "rex", "????"}}, nullptr);
    const FileType* rcy = addTypes({{"RCY File", "RCY Files", "rcy", "????"}}, nullptr);
    const FileType* rx2 = addTypes({{"RX2 File", "RX2 Files", "rx2", "????"}}, nullptr);
    const FileType* snd = addTypes({{"SND File", "SND Files", "snd", ".snd"}}, nullptr);
    addTypes({{"CFG File", "CFG Files", "cfg", "Ocfg"},
              {"QZG File", "QZG Files", "qzg", "OvTG"},
              {"QZP File", "QZP Files", "qzp", "OvTP"}},
             nullptr);

    const FileKind* instrument = OV::GP::createFileKind("Instrument", "Instruments");
    const FileKind* libraryInstrument = OV::GP::createFileKind("LibraryInstrument", "LibraryInstrument");
    const FileKind* snapshot = OV::GP::createFileKind("Snapshot", "Snapshots");
    const FileKind* multi = OV::GP::createFileKind("Multi", "Multis");
    const FileKind* bank = OV::GP::createFileKind("Bank", "Banks");
    const FileKind* monolith = OV::GP::createFileKind("Monolith", "Monoliths");
    const FileKind* recycle = OV::GP::createFileKind("Recycle File", "Recycle Files");
    const FileKind* scriptArray = OV::GP::createFileKind("Script Array", "Script Arrays");
    const FileKind* audio = FileKind::get(FileKind::kAudio);

    const auto addToGroups = [](const FileType* type, std::initializer_list<const FileKind*> groups) {
        for (const FileKind* group : groups)
            OV::GP::addTypeToKind(type, group);
    };
    for (const FileType* kit : {kit1, kit2, kit3})
        addToGroups(kit, {instrument});
    addToGroups(qzi, {instrument, libraryInstrument});
    addToGroups(qzsn, {snapshot});
    addToGroups(qzm, {libraryInstrument, multi});
    addToGroups(qzb, {libraryInstrument, bank});
    addToGroups(qza, {scriptArray});
    for (const FileType* container : {qzx, qzs, qzr})
        addToGroups(container, {monolith});
    for (const FileType* loop : {rex, rcy, rx2})
        addToGroups(loop, {recycle});
    for (const FileType* sound : {qcw, rex, rcy, rx2, snd})
        addToGroups(sound, {audio});

    OV::GP::endFileTypeRegistration(g_applicationTypes);
}

void UnregisterApplicationFileTypes()
{
    if (g_applicationTypes.id >= 0)
        OV::GP::unregisterFileTypes(g_applicationTypes);
}
