#pragma once

// A shared basic that reaches up into the processor: what the layering check must refuse.
#include "processor/PluginProcessor.h"
