// EACH and MASK: a monadic user function applied element by element
// (eachmask.cpp). Handlers of the function family.
#pragma once
#include "dispatch.h"

// EACH: stack [... argument, function].
Outcome eachword(Level& L, DataElement* record);
// MASK (STENCIL): stack [... data, mask, function]; the record's operand is
// the edge mode (0, WRAP or REFLECT).
Outcome maskword(Level& L, DataElement* record);
