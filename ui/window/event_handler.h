// Event tables: each class that handles commands has a table of its own,
// searched before the table of its base class.
#ifndef LZWCONV_UI_WINDOW_EVENT_HANDLER_H
#define LZWCONV_UI_WINDOW_EVENT_HANDLER_H

#include <cstddef>

namespace ui {

enum class TEventKind {
  Command,  // a click on a control, Enter on the default button, Escape
};

struct TEventInfo {
  TEventKind Kind = TEventKind::Command;
  int Id = 0;
};

class TEventHandler {
 public:
  virtual ~TEventHandler() = default;

  // Looks `event` up in this class's table and then in its bases' tables,
  // calls the first handler found and returns true; false when none has an
  // entry. A class with a table overrides this as
  //   return SearchResponseTable(*this, ResponseTable, event) || Base::Find(event);
  virtual bool Find(const TEventInfo& event);
};

template <class T>
struct TResponseEntry {
  TEventKind Kind;
  int Id;
  void (T::*Handler)();
};

template <class T, std::size_t N>
bool SearchResponseTable(T& object, const TResponseEntry<T> (&table)[N], const TEventInfo& event) {
  for (const TResponseEntry<T>& entry : table) {
    if (entry.Kind == event.Kind && entry.Id == event.Id) {
      (object.*entry.Handler)();
      return true;
    }
  }
  return false;
}

}  // namespace ui

#endif  // LZWCONV_UI_WINDOW_EVENT_HANDLER_H
