// The screen's own marks. Most are emoji outside the BMP, which a console
// that draws cells of one UTF-16 unit cannot show; there each has a stand-in
// of one cell from the glyphs every console font has. Texts from the service
// are never changed: this is only for the marks the screen puts itself.
#pragma once

#include <string_view>

namespace nemta::style {

enum class Symbol {
  kNotifyOn,    // 🔔
  kNotifyOff,   // 🔕, also a muted chat
  kAttachment,  // 📎
  kPinned,      // 📌
  kEncrypted,   // 🔒
  kCall,        // 📞
};

std::string_view symbol(Symbol s);

// Set once, by the console that draws cells, before the first frame.
void useStandInSymbols(bool on);
bool standInSymbols();

}  // namespace nemta::style
