#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace velmo {

// The page of the screens shown before the vault is open: the brand background, and over it a scrolling area
// whose content — one column at most 460 wide in a glass panel — is centred vertically when it fits.
class AuthFrame : public QWidget {
  Q_OBJECT

public:
  static constexpr int kMaxWidth = 460;
  // Inner spacing of the panel, kept by the column.
  static constexpr int kPanelPadding = 32;

  explicit AuthFrame(QWidget* parent = nullptr);
  // A frame that fills the whole of `screen`, edge to edge.
  static AuthFrame* fill(QWidget& screen);

  // The column the screen fills (top to bottom).
  QVBoxLayout* column() const { return column_; }
  QScrollArea* scrollArea() const { return scroll_; }

private:
  QScrollArea* scroll_;
  QVBoxLayout* column_;
};

} // namespace velmo
