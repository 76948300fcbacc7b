#pragma once
// Makes every control and form class of the front end loadable by the type
// names its form resources use, sets the popup menus' default look and the
// button menus' placement, and registers the drop formats. Once, on the UI
// thread, after the toolkit registered its own kinds and before any form is
// loaded.

void RegisterFrontEndFormTypes();
