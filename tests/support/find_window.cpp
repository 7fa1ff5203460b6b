/*
 * Searches the window tree depth first, testing each child before its descendants and stopping at
 * the first match.
 */
#include "find_window.h"

Window FindNamedWindow(Display* d, Window under, const std::string& name) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) && title != nullptr) {
      XWindowAttributes attributes;
      // A window with the right title that is unmapped, or has an unmapped ancestor, is passed
      // over and the search goes on.
      if (name == title && XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
        found = children[i];
      XFree(title);
    }
    if (found == 0) found = FindNamedWindow(d, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}
