// Until the application shell exists: a small check program over the library.
#include <cstdio>

int main(int argc, char** argv)
{
    std::puts("Tessaro: the application shell is not built yet.");
    return 0;
}
