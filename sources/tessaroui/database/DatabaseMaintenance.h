#pragma once
// The database's upkeep the user asks for on the options dialog's Search DB
// page: an update (entries whose files are gone, the search of the database
// folders, entries with invalid names) or a reset that makes the database
// anew before that update. The page only notes the request; the database
// tab takes it and runs it. UI thread.

// Noted until the database tab takes it.
void RequestDatabaseUpdate(bool reset);
// The noted update or reset, cleared by taking it.
bool TakeDatabaseUpdateRequest();
bool TakeDatabaseResetRequest();

// Runs the update to its end under the job display with its cancel switch
// and commits; with reset the database is first closed, deleted and made
// anew and the file kinds registered again. The database's thread must not
// run meanwhile.
void UpdateDatabase(bool reset);

// The file kinds again, after "Include samples in database scan" changed:
// the folders are copied now, the kinds swapped on the database's thread
// so that no search running there loses the kinds it walks.
void ReregisterDatabaseFileTypes();
