// The phone's design system and views on the view kit (views/).
//   tokens.h palette.h type.h motion.h   design values, grounds, type roles, motion
//   brand.h needs_you.h kinds.h          the brand mark, the needs-you line, kinds' symbols
//                                        and names, and the agent's round icon
//   rows.h      surfaces, rows and what stands around them
//   cards.h     the needs-you card, the detail page, tiles and marks, the round icon button
//   buttons.h   the capsule and row button styles
//   status.h    the status mark, the turning arc and the ping
//   figures.h   rolling text, figures, line counts, the tone chip and the key badge
//   notes.h     notes, code blocks, the icon bubble, the success mark, empty states
//   badges.h    the needs-you badge, the Face ID footnote, elapsed times
//   runs.h      the run row and the phone pill
//   cloud.h     the cloud mark
//   logos.h     the agents' logos and the view that draws them
//   links.h     web-only links in agents' text
//   sheet.h     the hero-and-sheet screen, the app tile, the dot grid, the illustration frame
//   segmented.h the segmented control and the titled group
//   places.h    the place filter and its control
//   settings.h  settings rows and sections, and the digit slots of a short code
//   risk_label.h the risk chip with its reason and the command it reveals
//   explain_line.h the plain-words explanation of an action
//   choices.h   answer rows, the tick box and the step track
//   question_lines.h the lines around a question card's answers
//   question_card.h the card on which a person answers a waiting question
// Each view is a value whose `body()` builds its `views::Node`s; texts
// handed in are shown unchanged, the views' own words are looked up (L).
#pragma once

#include "vornshared/phonekit/badges.h"
#include "vornshared/phonekit/brand.h"
#include "vornshared/phonekit/buttons.h"
#include "vornshared/phonekit/cards.h"
#include "vornshared/phonekit/choices.h"
#include "vornshared/phonekit/cloud.h"
#include "vornshared/phonekit/explain_line.h"
#include "vornshared/phonekit/figures.h"
#include "vornshared/phonekit/kinds.h"
#include "vornshared/phonekit/links.h"
#include "vornshared/phonekit/logos.h"
#include "vornshared/phonekit/motion.h"
#include "vornshared/phonekit/needs_you.h"
#include "vornshared/phonekit/notes.h"
#include "vornshared/phonekit/palette.h"
#include "vornshared/phonekit/places.h"
#include "vornshared/phonekit/question_card.h"
#include "vornshared/phonekit/question_lines.h"
#include "vornshared/phonekit/risk_label.h"
#include "vornshared/phonekit/rows.h"
#include "vornshared/phonekit/runs.h"
#include "vornshared/phonekit/segmented.h"
#include "vornshared/phonekit/settings.h"
#include "vornshared/phonekit/sheet.h"
#include "vornshared/phonekit/status.h"
#include "vornshared/phonekit/tokens.h"
#include "vornshared/phonekit/type.h"
