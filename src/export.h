#pragma once

#include <vestro/vestro.h>

// Marks the thin C definitions that make up the library's interface; everything else stays local.
#define VESTRO_EXPORT extern "C" __attribute__((visibility("default")))
