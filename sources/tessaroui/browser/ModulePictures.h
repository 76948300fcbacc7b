#pragma once
// The module info view's preview pictures by module index: a small image of
// each effect or modulator panel, 200 pixels wide.

#include <cstdint>

inline constexpr int32_t kModulePictureCount = 100;
inline constexpr int32_t kModulePreviewWidth = 200;
inline constexpr int32_t kModulePreviewHeight = 96;
inline constexpr int32_t kModulePictures[kModulePictureCount] = {
    582, 583, 584, 585, 586, 587, 588, 589, 590, 591,
    592, 593, 594, 1025, 595, 596, 597, 598, 599, 600,
    601, 602, 160, 1300, 1301, 1302, 1303, 1304, 1305, 1306,
    1307, 1308, 1309, 1310, 1311, 1312, 1313, 1314, 1315, 1316,
    1317, 1318, 1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326,
    1327, 1328, 1329, 1330, 1331, 1332, 1333, 1334, 1335, 1336,
    1337, 1338, 1339, 1340, 1341, 1342, 1343, 1344, 1345, 1346,
    1347, 1348, 1349, 1350, 1351, 1352, 1353, 1354, 1355, 1356,
    1357, 1358, 1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366,
    1367, 1368, 1369, 1370, 1371, 1372, 1373, 1374, 1375, 386,
};
