#pragma once
// The input-file format lives with the input events in platform/; the game
// reads its kept runs with it too.
#include "platform/InputScript.h"
