// The stand-in for the operating-system services the program uses.
#pragma once

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"
#include "platform/System.h"
