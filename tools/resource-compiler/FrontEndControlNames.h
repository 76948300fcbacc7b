#pragma once
// The front end's control classes that keep the record of a toolkit class:
// the compiler writes them under their own names with that class's record.

namespace OV::RESC {

void registerFrontEndControlNames();

} // namespace OV::RESC
