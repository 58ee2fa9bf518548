// Out-of-line helpers of the value model (being built).
#include "value.h"
