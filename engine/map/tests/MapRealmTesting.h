// engine/map/tests/MapRealmTesting.h: the realm's map opened in-process as the downloader stores
// it, with the textures the realm serves, for the tests that draw it. Test code only; the test's
// own thread, with the default archive and a device in place.
#pragma once
#include <vector>

#include "base/rtl/Handle.h"

// Stores the realm's tiles bloated by the downloader's hook, bloats and opens the realm's map and
// serves the sea's and the sky's textures through the test file double (TestFilesInstall); the
// sky's textures, decoded now, are added to `textures`, which the caller releases after MapClose.
// Fails the test (fatally) when a step fails.
void MapRealmTestingOpen(std::vector<HHandle>* textures);
