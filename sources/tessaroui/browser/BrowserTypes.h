#pragma once
// Registers the browser's form and control classes by name.

void RegisterBrowserTypes();
