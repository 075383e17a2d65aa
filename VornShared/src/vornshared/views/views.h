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

#include "vornshared/views/animation.h"
#include "vornshared/views/colour.h"
#include "vornshared/views/display.h"
#include "vornshared/views/geometry.h"
#include "vornshared/views/harness.h"
#include "vornshared/views/layout.h"
#include "vornshared/views/links.h"
#include "vornshared/views/node.h"
#include "vornshared/views/path.h"
#include "vornshared/views/symbols.h"
#include "vornshared/views/text_metrics.h"
