#pragma once
// Start and end of the XML library for the whole process.

namespace ovxml {

// Once at start-up; a second call without terminate() ends the process.
void initialize();
void terminate();

// Makes sure the parser platform is up, for code that runs before or without
// initialize() (tools, tests). Balanced by nothing: it stays up until exit.
void ensurePlatform();

} // namespace ovxml
