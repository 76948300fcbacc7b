#pragma once
// The process-wide map of installed content libraries, filled from the "Content"
// key of the registry at start-up, and the library ids read out of instrument
// files. Belongs to the UI thread; other threads only Find while no refresh runs.

#include "formats/files/BLibraryInfo.h"
#include "formats/files/InstalledProducts.h"

#include <cstdint>
#include <memory>
#include <vector>

// The numbers an installed library may have.
inline constexpr uint32_t kFirstLibraryNumber = 10;
inline constexpr uint32_t kLastLibraryNumber = 999;

// The decimal library number n as binary-coded decimal, one digit per 4 bits.
uint32_t ToLibraryBcd(uint32_t n);

// With the flag set rebuilds the library map from the registry; the empty
// library (0, 0) is always present afterwards.
void RefreshLibraryRegistry(bool clear);
// Registers the library or brings a known one back; always true. The display
// name is not used: a new record is displayed by its name.
bool AddUserLibrary(uint32_t libraryId, const char* displayName, const char* name, const BPath& contentFolder);
// Adds the installed product with the id to the libraries list, or brings it
// back when the user removed it; false (with a message box telling why, unless
// the id is listed and not removed) when nothing was added. `found` is set when the
// product's record was usable.
bool AddLibraryById(uint32_t productId, bool& found);
bool AddLibraryFromProduct(const InstalledProductRecord& record, bool& found);
// Marks a library removed by the user (it stays in the map) and stores that in
// its registry key; false when the library is unknown.
bool RemoveUserLibrary(uint32_t libraryId);
// Empties the map (exit, tests).
void ClearLibraryRegistry();
// The libraries in key order.
std::vector<std::shared_ptr<const BLibraryInfo>> ListLibraries();

// Legacy code in the upper 16 bits of the value.
const char* GetLegacyLibraryName(uint32_t value);
std::vector<uint32_t> GetLegacyLibraryTargets(uint32_t value);

// The form the file information gives: 1 (36-byte header), 2 (170), 3 (222),
// 4 (sound container); `header` holds at least 222 bytes of the header record.
void GetLibraryIdsOfHeader(int32_t form, const uint8_t* header, uint32_t& libraryId, uint32_t& productCode);
// Reads the instrument file's header; outputs unchanged where nothing applies.
void GetLibraryIdsOfFile(const BPath& path, uint32_t& libraryId, uint32_t& productCode);
// Searches the folder's instrument files (and sub-folders) for library ids;
// true when the search ended on a hit.
bool FindLibraryIdsOfFolder(const BPath& folder, uint32_t& libraryId, uint32_t& productCode, char& marker);
