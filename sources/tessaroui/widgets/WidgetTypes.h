#pragma once
// Makes the widget library's controls and sub-forms loadable from form
// resources. Called once at start-up, before any form is loaded.

void RegisterWidgetTypes();
