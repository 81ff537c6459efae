/*
 * Both decisions and the hints are worked out from the arguments alone: nothing is stored and no
 * window is touched, so the caller must carry out each answer itself.
 */
#include "platform/gtk/window_roles.h"

namespace platform::gtk {

ManagerHints ManagerHintsFor(bool owned, DWORD exStyle) {
    ManagerHints hints;
    hints.type = owned ? ManagedType::kDialog : ManagedType::kNormal;
    hints.fixedSize = (exStyle & WS_EX_LAYERED) != 0;
    return hints;
}

PlacementAnswer AnswerPlacement(const PlacementReply& reply) {
    // An event that matches an earlier request is no refusal, since the answer to the latest one
    // may still follow.
    const bool refusedPlace =
        reply.tellsPosition && reply.askedSize && !reply.askedPosition && !reply.earlierRequest;
    return refusedPlace && reply.recent && !reply.askedAgain && !reply.dragged
               ? PlacementAnswer::kAskAgain
               : PlacementAnswer::kTake;
}

MinimiseAnswer AnswerMinimise(const MinimiseFacts& facts) {
    return facts.stands && !facts.managerMinimised && facts.shown ? MinimiseAnswer::kBringBack
                                                                  : MinimiseAnswer::kDone;
}

}  // namespace platform::gtk
