// Writes the column settings the program ships (resources/program/GridColumns.ini).

#include "editing/uKVGridColumns.h"
#include "core/u_IniFile.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_write_gridcolumns FILE\n");
        return 1;
    }
    try {
        kv::TIniFile ini;
        kv::WriteDefaultGridColumns(ini);
        ini.Save(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
