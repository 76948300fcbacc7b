#pragma once
// Start and end of the XML layer for the whole process. The parser itself
// starts with its module, on the first document (XmlModule.h).

namespace ovxml {

// Once at start-up; a second call without terminate() ends the process.
void initialize();
void terminate();

} // namespace ovxml
