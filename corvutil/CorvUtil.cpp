#include "corvutil/CorvUtil.h"
