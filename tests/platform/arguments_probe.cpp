// Prints the arguments the platform layer reads from the process, one a line.
#include <cstdio>

#include "platform/System.h"

int main() {
    for (const auto& argument : velmora::platform::ProgramArguments()) std::printf("%s\n", argument.c_str());
    return 0;
}
