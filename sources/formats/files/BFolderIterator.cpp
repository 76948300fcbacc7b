#include "formats/files/BFolderIterator.h"

BFolderIterator::~BFolderIterator()
{
    Close();
}

void BFolderIterator::Close()
{
    search_ = std::filesystem::directory_iterator();
}
