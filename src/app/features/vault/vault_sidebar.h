#pragma once

#include "core/state/notes_nav.h"
#include "core/system/liveness.h"
#include "features/vault/vault_hooks.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace velmo {

class AppSettings;
class NotesSession;
class FittedLine;
class SyncEngine;
class VSearchField;
class VToast;
struct Folder;

// The sidebar of the main screen: brand, search, sections, the folder tree with its dialogs, the trash, and the
// account footer with the sync status. It follows the session, the navigation, the settings and the sync engine.
// Folders start collapsed; `expandedFolders` lives as long as this sidebar.
class VaultSidebar : public QWidget {
  Q_OBJECT

public:
  VaultSidebar(NotesSession& session, NotesNav& nav, SyncEngine& sync, VaultHooks hooks, QWidget* parent = nullptr);

  const QSet<QString>& expandedFolders() const { return expanded_; }
  VSearchField* searchField() const { return search_; }

  // Folder actions, as the folder menu runs them (also the entry points of tests).
  void createFolder(std::optional<QString> parentId);
  void renameFolder(const Folder& folder);
  void deleteFolder(const Folder& folder);
  // Tag actions, as the tag menu runs them: applied to every note that carries the tag, then offered for undo in a
  // toast (Ctrl+Z in the sidebar chooses it too).
  void renameTag(const QString& tag);
  void deleteTag(const QString& tag);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The keys of the sidebar's rows: Up and Down move between rows, Left and Right fold and unfold a folder,
  // F2 renames it, Delete deletes it and the menu key opens its menu.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuildRows();
  void refreshFooter();
  void onNav();
  void open(NotesSection section, std::optional<QString> folderId = std::nullopt);
  void openTag(const QString& tag);
  // Runs `navigate`, then empties the search field and closes the drawer the sidebar may sit in.
  void go(const std::function<void()>& navigate);
  void toggle(const QString& folderId);
  void showFolderMenu(const Folder& folder, QWidget* anchor);
  void showSidebarMenu(QWidget* anchor);
  void showTagMenu(const QString& tag, const QPoint& at);
  QWidget* folderTree();
  // Moves the keyboard focus to the row `step` rows away from `row`.
  void focusRow(QWidget* row, int step);
  bool folderKey(const Folder& folder, QWidget* row, const QKeyEvent& key);
  QWidget* shownRow(const QString& name) const;
  // The heading "Tags" and a row per tag with its note count; nothing when no note has a tag.
  void addTagRows();

  NotesSession& session_;
  NotesNav& nav_;
  SyncEngine& sync_;
  VaultHooks hooks_;
  QSet<QString> expanded_;
  VSearchField* search_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QWidget* dot_;
  FittedLine* status_;
  QPointer<VToast> tagUndo_; // the toast of the last tag change, while it is up
  Liveness liveness_;        // last member
};

} // namespace velmo
