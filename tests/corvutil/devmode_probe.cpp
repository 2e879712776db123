// Prints 1 when the support library finds developer mode on, else 0.
#include <cstdio>

#include "corvutil/CorvUtil.h"

int main() {
    std::printf("%d\n", velmora::IsDeveloperMode() ? 1 : 0);
    return 0;
}
