// The view kit: the stand-in for the platform's declarative view framework
// on which the phone's views are built, in three layers.
//   node.h        the node tree, its modifiers and its environment
//   layout.h      stack layout over text metrics (text_metrics.h)
//   display.h     the display list and its SVG
//   harness.h     finding, tapping, typing, the clock and the spoken list
//   symbols.h     outlines of the system symbols; path.h the path text
//   links.h       styled text runs, links and the open-link action
//   animation.h   springs and timing curves
// Views are plain values built by functions; nothing here keeps state
// between builds but the harness's environment and clock.
#pragma once

#include "views/animation.h"
#include "views/colour.h"
#include "views/display.h"
#include "views/geometry.h"
#include "views/harness.h"
#include "views/layout.h"
#include "views/links.h"
#include "views/node.h"
#include "views/path.h"
#include "views/symbols.h"
#include "views/text_metrics.h"
