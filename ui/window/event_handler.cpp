/*
 * Ends the search through the tables: no handler was found.
 */
#include "ui/window/event_handler.h"

namespace ui {

bool TEventHandler::Find(const TEventInfo&) { return false; }

}  // namespace ui
