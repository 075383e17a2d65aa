// The question cards of the gallery: one entry per shape of offer, and the
// card of an offer read from a file (vorn-gallery card). A card's taps
// record the callback they fire as one line of JSON.
#pragma once

#include "gallery.h"
#include "vornshared/phonekit/question_card.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace VornGallery {

std::vector<Entry> cardEntries();

// The offer of a "question" message as the Mac room sends it; else the
// decoder's error, or what the message is instead.
std::expected<VornShared::QuestionOffer, std::string> offerFrom(std::string_view json);

// A framed card whose callbacks write {"onAnswer": option} or
// {"onPick": pick} into `state.fired`, its passing state kept in `state`
// under `name` from the first build, which starts with `ticked`.
VornShared::QuestionCardView recordingCard(State& state, const std::string& name, VornShared::QuestionOffer offer,
                                           std::vector<std::int64_t> ticked = {});

}  // namespace VornGallery
