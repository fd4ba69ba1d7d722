// SPDX-License-Identifier: MIT
// A browser for the shell cases: it writes each address it is given as a line of the file that
// BREVITOOL_ADDRESSES names, and ends.

#include <cstdlib>
#include <fstream>

int main(int argc, char **argv)
{
    const char *record = std::getenv("BREVITOOL_ADDRESSES");
    if (!record)
        return 2;
    std::ofstream addresses(record, std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i)
        addresses << argv[i] << '\n';
    return addresses ? 0 : 1;
}
