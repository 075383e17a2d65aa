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

#include "phonekit/badges.h"
#include "phonekit/brand.h"
#include "phonekit/buttons.h"
#include "phonekit/cards.h"
#include "phonekit/choices.h"
#include "phonekit/cloud.h"
#include "phonekit/explain_line.h"
#include "phonekit/figures.h"
#include "phonekit/kinds.h"
#include "phonekit/links.h"
#include "phonekit/logos.h"
#include "phonekit/motion.h"
#include "phonekit/needs_you.h"
#include "phonekit/notes.h"
#include "phonekit/palette.h"
#include "phonekit/places.h"
#include "phonekit/question_card.h"
#include "phonekit/question_lines.h"
#include "phonekit/risk_label.h"
#include "phonekit/rows.h"
#include "phonekit/runs.h"
#include "phonekit/segmented.h"
#include "phonekit/settings.h"
#include "phonekit/sheet.h"
#include "phonekit/status.h"
#include "phonekit/tokens.h"
#include "phonekit/type.h"
