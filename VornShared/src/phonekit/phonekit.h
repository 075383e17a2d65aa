// The phone's design system on the view kit (views/): tokens and palette
// with the standard grounds, type roles and row frames, motion, the brand
// mark, the needs-you line, and the symbols and names of agent kinds.
// Values and pure functions; views are built as `views::Node` values.
#pragma once

#include "phonekit/brand.h"
#include "phonekit/kinds.h"
#include "phonekit/motion.h"
#include "phonekit/needs_you.h"
#include "phonekit/palette.h"
#include "phonekit/tokens.h"
#include "phonekit/type.h"
