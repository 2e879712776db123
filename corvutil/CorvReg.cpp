#include "corvutil/CorvReg.h"
