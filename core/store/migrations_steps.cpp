// The SQL of every schema step, in order. A step never changes once shipped:
// databases in the field hold the version number of the last step they ran,
// and a later change to the schema is always a new step at the end.
#include <array>
#include <string>
#include <string_view>

#include "core/store/migrations.h"
#include "core/store/sync_note_index_terms.h"

namespace quillory {

namespace {

constexpr const char* kStep1Schema = R"sql(
CREATE TABLE stacks (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  color TEXT CHECK (color IN ('yellow','pink','blue','green','orange','purple','teal','gray')),
  sort REAL NOT NULL DEFAULT 0,
  theme TEXT,
  view TEXT NOT NULL DEFAULT 'stream' CHECK (view IN ('stream','grid')),
  sync TEXT NOT NULL DEFAULT 'off' CHECK (sync IN ('off','drive','onedrive')),
  filters TEXT NOT NULL DEFAULT '{}',
  archived_at TEXT,
  created_at TEXT NOT NULL,
  modified_at TEXT NOT NULL
);
CREATE INDEX idx_stacks_sort ON stacks(sort) WHERE archived_at IS NULL;

CREATE TABLE notes (
  id TEXT PRIMARY KEY,
  stack_id TEXT NOT NULL REFERENCES stacks(id) ON DELETE CASCADE,
  kind TEXT NOT NULL DEFAULT 'note' CHECK (kind IN ('note','link','todo','secret','part','phone','color','code','prompt','long','image','file')),
  kind_source TEXT NOT NULL DEFAULT 'detected' CHECK (kind_source IN ('detected','manual')),
  color TEXT CHECK (color IN ('yellow','pink','blue','green','orange','purple','teal','gray')),
  pinned INTEGER NOT NULL DEFAULT 0,
  sort REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  modified_at TEXT NOT NULL,
  touched_at TEXT NOT NULL,
  due_at TEXT,
  checked_at TEXT,
  archived_at TEXT,
  deleted_at TEXT,
  origin_device TEXT,
  hints TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX idx_notes_stream ON notes(stack_id, pinned DESC, created_at DESC, id DESC)
  WHERE deleted_at IS NULL AND archived_at IS NULL;
CREATE INDEX idx_notes_touched ON notes(stack_id, pinned DESC, touched_at DESC, id DESC)
  WHERE deleted_at IS NULL AND archived_at IS NULL;
CREATE INDEX idx_notes_kind ON notes(stack_id, kind, pinned DESC, created_at DESC, id DESC)
  WHERE deleted_at IS NULL AND archived_at IS NULL;
CREATE INDEX idx_notes_archived ON notes(archived_at DESC) WHERE archived_at IS NOT NULL;
CREATE INDEX idx_notes_deleted ON notes(deleted_at) WHERE deleted_at IS NOT NULL;
CREATE INDEX idx_notes_due ON notes(due_at) WHERE due_at IS NOT NULL AND deleted_at IS NULL;

CREATE TABLE bodies (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  html TEXT NOT NULL,
  plain_text TEXT NOT NULL,
  word_count INTEGER NOT NULL DEFAULT 0,
  body_hash TEXT NOT NULL,
  attachment_refs TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX idx_bodies_hash ON bodies(body_hash);

CREATE TABLE vault_header (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL DEFAULT 1,
  kdf TEXT NOT NULL DEFAULT 'argon2id',
  salt BLOB NOT NULL,
  m_cost_kib INTEGER NOT NULL,
  t_cost INTEGER NOT NULL,
  p_cost INTEGER NOT NULL,
  wrapped_mk BLOB NOT NULL,
  kcv BLOB NOT NULL,
  created_at TEXT NOT NULL,
  changed_at TEXT NOT NULL
);

CREATE TABLE vault_entries (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  nonce BLOB NOT NULL,
  ciphertext BLOB NOT NULL,
  vaulted_at TEXT NOT NULL
);

CREATE TABLE tags (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL COLLATE NOCASE UNIQUE,
  color TEXT CHECK (color IN ('yellow','pink','blue','green','orange','purple','teal','gray')),
  created_at TEXT NOT NULL
);

CREATE TABLE note_tags (
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  tag_id  TEXT NOT NULL REFERENCES tags(id)  ON DELETE CASCADE,
  PRIMARY KEY (note_id, tag_id)
) WITHOUT ROWID;
CREATE INDEX idx_note_tags_tag ON note_tags(tag_id);

CREATE TABLE attachments (
  hash TEXT PRIMARY KEY CHECK (length(hash) = 64),
  mime TEXT NOT NULL CHECK (mime IN ('image/png','image/jpeg','image/gif','image/webp')),
  bytes INTEGER NOT NULL CHECK (bytes > 0 AND bytes <= 26214400),
  created_at TEXT NOT NULL
);

CREATE TABLE note_attachments (
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  hash    TEXT NOT NULL REFERENCES attachments(hash) ON DELETE CASCADE,
  PRIMARY KEY (note_id, hash)
) WITHOUT ROWID;
CREATE INDEX idx_note_attachments_hash ON note_attachments(hash);

CREATE TABLE change_log (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  note_id TEXT NOT NULL,
  op TEXT NOT NULL CHECK (op IN ('upsert','delete')),
  modified_at TEXT NOT NULL,
  device_id TEXT NOT NULL
);
CREATE INDEX idx_change_log_note ON change_log(note_id, seq DESC);

CREATE TABLE settings (key TEXT PRIMARY KEY, json TEXT NOT NULL);

CREATE TABLE import_files (
  path TEXT PRIMARY KEY,
  mtime TEXT NOT NULL,
  size INTEGER NOT NULL,
  imported_at TEXT NOT NULL,
  chunk_count INTEGER NOT NULL,
  stack_id TEXT NOT NULL REFERENCES stacks(id) ON DELETE CASCADE
);

CREATE TABLE import_chunks (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL REFERENCES import_files(path) ON DELETE CASCADE,
  chunk_hash TEXT NOT NULL,
  ordinal INTEGER NOT NULL,
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  detached_at TEXT
);
CREATE INDEX idx_import_chunks_path_hash ON import_chunks(path, chunk_hash);
CREATE INDEX idx_import_chunks_note ON import_chunks(note_id);

CREATE TABLE link_meta (
  url TEXT PRIMARY KEY,
  domain TEXT NOT NULL,
  title TEXT,
  ok INTEGER NOT NULL,
  fetched_at TEXT NOT NULL
);

CREATE VIRTUAL TABLE notes_fts USING fts5(
  note_id UNINDEXED, label, body, tags,
  tokenize = 'unicode61 remove_diacritics 2'
);)sql";

// Every notes_fts trigger drops the affected notes' rows and inserts a fresh
// one for each affected note that still exists, so the index always equals the
// notes' current label, body text and tag names.
std::string notes_fts_trigger(const char* name, const char* event, const char* condition) {
  static constexpr const char* kSelect =
      "SELECT n.id, coalesce((SELECT label FROM vault_entries WHERE note_id = n.id), ''), "
      "coalesce((SELECT plain_text FROM bodies WHERE note_id = n.id), ''), "
      "coalesce((SELECT group_concat(t.name, ' ') FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
      "WHERE nt.note_id = n.id), '') FROM notes n";
  std::string body = std::string("DELETE FROM notes_fts WHERE note_id ") + condition +
                     "; INSERT INTO notes_fts(note_id, label, body, tags) " + kSelect +
                     " WHERE n.id " + condition + ";";
  return std::string("CREATE TRIGGER ") + name + " " + event + " BEGIN " + body + " END;";
}

// The ten notes_fts triggers, each naming the notes it touches.
struct NotesFtsTrigger {
  const char* name;
  const char* event;
  const char* condition;
};
constexpr std::array<NotesFtsTrigger, 10> kNotesFtsTriggers{{
    {"notes_ad", "AFTER DELETE ON notes", "= OLD.id"},
    {"bodies_ai", "AFTER INSERT ON bodies", "= NEW.note_id"},
    {"bodies_au_plain_text", "AFTER UPDATE OF plain_text ON bodies", "= NEW.note_id"},
    {"bodies_ad", "AFTER DELETE ON bodies", "= OLD.note_id"},
    {"note_tags_ai", "AFTER INSERT ON note_tags", "= NEW.note_id"},
    {"note_tags_ad", "AFTER DELETE ON note_tags", "= OLD.note_id"},
    {"tags_au_name", "AFTER UPDATE OF name ON tags", "IN (SELECT note_id FROM note_tags WHERE tag_id = NEW.id)"},
    {"vault_entries_ai", "AFTER INSERT ON vault_entries", "= NEW.note_id"},
    {"vault_entries_au_label", "AFTER UPDATE OF label ON vault_entries", "= NEW.note_id"},
    {"vault_entries_ad", "AFTER DELETE ON vault_entries", "= OLD.note_id"},
}};

std::string step1() {
  std::string sql = kStep1Schema;
  sql += "\n";
  for (std::size_t i = 0; i < kNotesFtsTriggers.size(); ++i) {
    if (i > 0) sql += "\n";
    sql += notes_fts_trigger(kNotesFtsTriggers[i].name, kNotesFtsTriggers[i].event, kNotesFtsTriggers[i].condition);
  }
  return sql;
}

constexpr const char* kStep5 = R"sql(
CREATE TABLE link_title_refs (note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE, url TEXT NOT NULL REFERENCES link_meta(url) ON DELETE CASCADE);
CREATE TRIGGER link_titles_body_delete AFTER DELETE ON bodies BEGIN DELETE FROM link_title_refs WHERE note_id=old.note_id; END;
CREATE TRIGGER link_titles_body_update AFTER UPDATE OF html ON bodies BEGIN DELETE FROM link_title_refs WHERE note_id=old.note_id; END;
CREATE TRIGGER link_titles_seal AFTER INSERT ON vault_entries BEGIN DELETE FROM link_title_refs WHERE note_id=new.note_id; END;
CREATE TRIGGER link_titles_orphans AFTER DELETE ON link_title_refs BEGIN DELETE FROM link_meta WHERE url=old.url AND NOT EXISTS(SELECT 1 FROM link_title_refs r WHERE r.url=old.url); END;
)sql";

constexpr const char* kStep10 = R"sql(
CREATE TABLE sync_clock (id INTEGER PRIMARY KEY CHECK (id = 1), hlc TEXT NOT NULL);
INSERT INTO sync_clock (id, hlc)
  SELECT 1, min(coalesce(max(newest), '1970-01-01T00:00:00.000Z'),
                strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 hour'))
  FROM (SELECT max(modified_at) AS newest FROM notes
        UNION ALL SELECT max(modified_at) FROM stacks
        UNION ALL SELECT max(modified_at) FROM change_log);
ALTER TABLE change_log ADD COLUMN stack_id TEXT;
ALTER TABLE change_log ADD COLUMN fields INTEGER NOT NULL DEFAULT 0;
UPDATE change_log SET stack_id = (SELECT stack_id FROM notes WHERE notes.id = change_log.note_id), fields = 255;
ALTER TABLE notes ADD COLUMN body_stamp TEXT;
ALTER TABLE stacks ADD COLUMN name_stamp TEXT;
ALTER TABLE stacks ADD COLUMN color_stamp TEXT;
ALTER TABLE stacks ADD COLUMN theme_stamp TEXT;
ALTER TABLE stacks ADD COLUMN view_stamp TEXT;
ALTER TABLE stacks ADD COLUMN order_stamp TEXT;
ALTER TABLE tags ADD COLUMN color_stamp TEXT;
)sql";

constexpr const char* kStep11 = R"sql(
CREATE TABLE sync_stack (
  stack_id TEXT PRIMARY KEY REFERENCES stacks(id) ON DELETE CASCADE,
  provider TEXT NOT NULL CHECK (provider IN ('drive','onedrive')),
  remote_folder TEXT,
  head_seq INTEGER NOT NULL DEFAULT 0,
  head_etag TEXT,
  cursors TEXT NOT NULL DEFAULT '{}',
  last_pull_at TEXT
);
CREATE TABLE sync_note (
  stack_id TEXT NOT NULL,
  note_id TEXT NOT NULL,
  base TEXT NOT NULL,
  local_hash TEXT,
  file_ref TEXT,
  PRIMARY KEY (stack_id, note_id)
);
CREATE INDEX idx_sync_note_note ON sync_note(note_id);
CREATE TABLE sync_blob (
  sha256 TEXT NOT NULL,
  provider TEXT NOT NULL CHECK (provider IN ('drive','onedrive')),
  remote_ref TEXT NOT NULL,
  PRIMARY KEY (sha256, provider)
) WITHOUT ROWID;
CREATE TABLE shared_tombstones (
  kind TEXT NOT NULL CHECK (kind IN ('tag_color','smart_stack')),
  key TEXT NOT NULL,
  stamp TEXT NOT NULL,
  PRIMARY KEY (kind, key)
) WITHOUT ROWID;
)sql";

constexpr const char* kStep12 = R"sql(
CREATE TABLE sync_held (note_id TEXT PRIMARY KEY, plain TEXT, sealed TEXT);
ALTER TABLE sync_stack ADD COLUMN own_etags TEXT NOT NULL DEFAULT '[]';
)sql";

constexpr const char* kStep13 = R"sql(
ALTER TABLE vault_header ADD COLUMN key_id TEXT;
UPDATE vault_header SET key_id = lower(hex(randomblob(16)));
ALTER TABLE vault_entries ADD COLUMN key_id TEXT;
ALTER TABLE vault_entries ADD COLUMN label_nonce BLOB;
ALTER TABLE vault_entries ADD COLUMN label_ct BLOB;
UPDATE vault_entries SET key_id = (SELECT key_id FROM vault_header WHERE id = 1);
ALTER TABLE sync_held ADD COLUMN version TEXT;
ALTER TABLE sync_held ADD COLUMN copy_of TEXT;
)sql";

constexpr const char* kStep14 = R"sql(
ALTER TABLE vault_header ADD COLUMN generation INTEGER NOT NULL DEFAULT 0;
CREATE TABLE vault_keys (key_id TEXT PRIMARY KEY, wrapped BLOB NOT NULL);
CREATE TABLE vault_remote (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  device TEXT NOT NULL,
  key_id TEXT NOT NULL,
  generation INTEGER NOT NULL,
  made_at TEXT NOT NULL,
  salt BLOB NOT NULL,
  m_cost_kib INTEGER NOT NULL,
  t_cost INTEGER NOT NULL,
  p_cost INTEGER NOT NULL,
  wrapped_mk BLOB NOT NULL,
  kcv BLOB NOT NULL,
  retired TEXT NOT NULL DEFAULT '[]'
);
)sql";

constexpr const char* kStep15 = R"sql(
DROP TABLE sync_blob;
CREATE TABLE sync_blob (
  stack_id TEXT NOT NULL,
  sha256 TEXT NOT NULL CHECK (length(sha256) = 64),
  take_off INTEGER NOT NULL DEFAULT 0 CHECK (take_off >= 0),
  PRIMARY KEY (stack_id, sha256)
) WITHOUT ROWID;
ALTER TABLE sync_stack ADD COLUMN blobs_listed_at TEXT;
CREATE TABLE sync_expected (
  sha256 TEXT PRIMARY KEY CHECK (length(sha256) = 64),
  since TEXT NOT NULL,
  tried_at TEXT,
  refused_at TEXT
) WITHOUT ROWID;
)sql";

constexpr const char* kStep21 = R"sql(
ALTER TABLE bodies ADD COLUMN claude_text TEXT;
ALTER TABLE bodies ADD COLUMN claude_mask INTEGER;
CREATE INDEX idx_bodies_claude_mask ON bodies(claude_mask);
CREATE VIRTUAL TABLE claude_fts USING fts5(note_id UNINDEXED, text, tokenize = 'unicode61 remove_diacritics 2');
CREATE TRIGGER claude_fts_bodies_ai AFTER INSERT ON bodies WHEN NEW.claude_text IS NOT NULL BEGIN
  INSERT INTO claude_fts(note_id, text) VALUES (NEW.note_id, NEW.claude_text);
END;
CREATE TRIGGER claude_fts_bodies_au_new AFTER UPDATE OF claude_text ON bodies
  WHEN OLD.claude_text IS NULL AND NEW.claude_text IS NOT NULL BEGIN
  INSERT INTO claude_fts(note_id, text) VALUES (NEW.note_id, NEW.claude_text);
END;
CREATE TRIGGER claude_fts_bodies_au AFTER UPDATE OF claude_text ON bodies
  WHEN OLD.claude_text IS NOT NULL AND OLD.claude_text IS NOT NEW.claude_text BEGIN
  DELETE FROM claude_fts WHERE note_id = OLD.note_id;
  INSERT INTO claude_fts(note_id, text) SELECT NEW.note_id, NEW.claude_text WHERE NEW.claude_text IS NOT NULL;
END;
CREATE TRIGGER claude_fts_bodies_ad AFTER DELETE ON bodies WHEN OLD.claude_text IS NOT NULL BEGIN
  DELETE FROM claude_fts WHERE note_id = OLD.note_id;
END;
CREATE TRIGGER claude_text_kind AFTER UPDATE OF kind ON notes
  WHEN (OLD.kind = 'secret') IS NOT (NEW.kind = 'secret') BEGIN
  UPDATE bodies SET claude_text = NULL, claude_mask = NULL WHERE note_id = NEW.id;
END;
)sql";

constexpr const char* kStep22 = R"sql(
ALTER TABLE stacks ADD COLUMN claude INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stacks ADD COLUMN claude_stamp TEXT;
ALTER TABLE notes ADD COLUMN origin TEXT;
CREATE TABLE claude_suggestions (
  id TEXT PRIMARY KEY,
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('edit','tags')),
  payload TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (note_id, kind)
);
)sql";

// Step 23: the full-text rows are found by an integer key instead of by their
// UNINDEXED note_id column, which every trigger used to scan the whole table
// for. fts_keys gives each note a key of its own (an INTEGER PRIMARY KEY, so
// VACUUM keeps it); a note's notes_fts row and claude_fts row both carry that
// key as their rowid. The triggers keep their names and events; both tables
// are rebuilt once, with the same rows they held.
std::string notes_fts_keyed_trigger(const char* name, const char* event, const char* condition, bool forget_key) {
  static constexpr const char* kSelect =
      "SELECT k.key, n.id, coalesce((SELECT label FROM vault_entries WHERE note_id = n.id), ''), "
      "coalesce((SELECT plain_text FROM bodies WHERE note_id = n.id), ''), "
      "coalesce((SELECT group_concat(t.name, ' ') FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
      "WHERE nt.note_id = n.id), '') FROM notes n JOIN fts_keys k ON k.note_id = n.id";
  const std::string c = condition;
  // A conflict clause inside a trigger gives way to the outer statement's (an
  // upsert's insert would turn OR IGNORE into an abort), so a missing key is
  // made only where none exists.
  std::string body = "INSERT INTO fts_keys(note_id) SELECT id FROM notes n WHERE id " + c +
                     " AND NOT EXISTS (SELECT 1 FROM fts_keys k WHERE k.note_id = n.id); DELETE FROM notes_fts WHERE rowid IN (SELECT key FROM fts_keys WHERE note_id " + c +
                     "); INSERT INTO notes_fts(rowid, note_id, label, body, tags) " + kSelect + " WHERE n.id " + c +
                     ";";
  if (forget_key) {
    body += " DELETE FROM claude_fts WHERE rowid IN (SELECT key FROM fts_keys WHERE note_id " + c +
            "); DELETE FROM fts_keys WHERE note_id " + c + ";";
  }
  return std::string("CREATE TRIGGER ") + name + " " + event + " BEGIN " + body + " END;";
}

constexpr const char* kStep23Tables = R"sql(
DROP TRIGGER notes_ad;
DROP TRIGGER bodies_ai;
DROP TRIGGER bodies_au_plain_text;
DROP TRIGGER bodies_ad;
DROP TRIGGER note_tags_ai;
DROP TRIGGER note_tags_ad;
DROP TRIGGER tags_au_name;
DROP TRIGGER vault_entries_ai;
DROP TRIGGER vault_entries_au_label;
DROP TRIGGER vault_entries_ad;
DROP TRIGGER claude_fts_bodies_ai;
DROP TRIGGER claude_fts_bodies_au_new;
DROP TRIGGER claude_fts_bodies_au;
DROP TRIGGER claude_fts_bodies_ad;
CREATE TABLE fts_keys (key INTEGER PRIMARY KEY, note_id TEXT NOT NULL UNIQUE);
INSERT INTO fts_keys(note_id)
  SELECT id FROM notes n
  WHERE EXISTS (SELECT 1 FROM bodies WHERE note_id = n.id)
     OR EXISTS (SELECT 1 FROM vault_entries WHERE note_id = n.id)
     OR EXISTS (SELECT 1 FROM note_tags WHERE note_id = n.id)
     OR id IN (SELECT note_id FROM notes_fts)
  ORDER BY n.rowid;
DROP TABLE notes_fts;
CREATE VIRTUAL TABLE notes_fts USING fts5(
  note_id UNINDEXED, label, body, tags,
  tokenize = 'unicode61 remove_diacritics 2'
);
INSERT INTO notes_fts(rowid, note_id, label, body, tags)
  SELECT k.key, n.id, coalesce((SELECT label FROM vault_entries WHERE note_id = n.id), ''),
         coalesce((SELECT plain_text FROM bodies WHERE note_id = n.id), ''),
         coalesce((SELECT group_concat(t.name, ' ') FROM note_tags nt JOIN tags t ON t.id = nt.tag_id
                   WHERE nt.note_id = n.id), '')
  FROM fts_keys k JOIN notes n ON n.id = k.note_id ORDER BY k.key;
DROP TABLE claude_fts;
CREATE VIRTUAL TABLE claude_fts USING fts5(note_id UNINDEXED, text, tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO claude_fts(rowid, note_id, text)
  SELECT k.key, b.note_id, b.claude_text FROM bodies b JOIN fts_keys k ON k.note_id = b.note_id
  WHERE b.claude_text IS NOT NULL ORDER BY k.key;
)sql";

constexpr const char* kStep23ClaudeTriggers = R"sql(
CREATE TRIGGER claude_fts_bodies_ai AFTER INSERT ON bodies WHEN NEW.claude_text IS NOT NULL BEGIN
  INSERT INTO fts_keys(note_id) SELECT NEW.note_id WHERE NOT EXISTS (SELECT 1 FROM fts_keys WHERE note_id = NEW.note_id);
  INSERT INTO claude_fts(rowid, note_id, text)
    SELECT key, NEW.note_id, NEW.claude_text FROM fts_keys WHERE note_id = NEW.note_id;
END;
CREATE TRIGGER claude_fts_bodies_au_new AFTER UPDATE OF claude_text ON bodies
  WHEN OLD.claude_text IS NULL AND NEW.claude_text IS NOT NULL BEGIN
  INSERT INTO fts_keys(note_id) SELECT NEW.note_id WHERE NOT EXISTS (SELECT 1 FROM fts_keys WHERE note_id = NEW.note_id);
  INSERT INTO claude_fts(rowid, note_id, text)
    SELECT key, NEW.note_id, NEW.claude_text FROM fts_keys WHERE note_id = NEW.note_id;
END;
CREATE TRIGGER claude_fts_bodies_au AFTER UPDATE OF claude_text ON bodies
  WHEN OLD.claude_text IS NOT NULL AND OLD.claude_text IS NOT NEW.claude_text BEGIN
  DELETE FROM claude_fts WHERE rowid = (SELECT key FROM fts_keys WHERE note_id = OLD.note_id);
  INSERT INTO claude_fts(rowid, note_id, text)
    SELECT key, NEW.note_id, NEW.claude_text FROM fts_keys WHERE note_id = NEW.note_id AND NEW.claude_text IS NOT NULL;
END;
CREATE TRIGGER claude_fts_bodies_ad AFTER DELETE ON bodies WHEN OLD.claude_text IS NOT NULL BEGIN
  DELETE FROM claude_fts WHERE rowid = (SELECT key FROM fts_keys WHERE note_id = OLD.note_id);
END;)sql";

std::string step23() {
  std::string sql = kStep23Tables;
  for (const NotesFtsTrigger& t : kNotesFtsTriggers) {
    // A deleted note's key goes with it (and any claude_fts row still under it).
    const bool forget_key = std::string_view(t.name) == "notes_ad";
    sql += notes_fts_keyed_trigger(t.name, t.event, t.condition, forget_key);
    sql += "\n";
  }
  sql += kStep23ClaudeTriggers;
  return sql;
}

// A sync run with nothing to do must not read a stack's whole sync_note
// table: indexes over the own-file record's seq and flags and over deletion
// bases, and `sync_note_away`, which names every own-file record whose note
// is not (or no longer) a note of the record's stack. The triggers add a name
// whenever a note leaves a stack or a record gains its file while its note is
// elsewhere; a name may outlive its reason (the sync run drops those), but no
// such record is ever unnamed. The inserts test for the row instead of using a
// conflict clause, which an outer statement's own clause would override.
#define QUILLORY_AWAY_FROM(stack, note)                                                                         \
  "INSERT INTO sync_note_away (stack_id, note_id) SELECT sn.stack_id, sn.note_id FROM sync_note sn WHERE "    \
  "sn.note_id = " note " AND sn.stack_id = " stack " AND sn.file_ref IS NOT NULL AND NOT EXISTS (SELECT 1 "   \
  "FROM sync_note_away a WHERE a.stack_id = sn.stack_id AND a.note_id = sn.note_id) AND NOT EXISTS (SELECT 1 " \
  "FROM notes n WHERE n.id = sn.note_id AND n.stack_id = sn.stack_id);"
constexpr const char* kStep24 =
    "CREATE INDEX idx_sync_note_own_seq ON sync_note(stack_id, " QUILLORY_OWN_FILE_SEQ_TERM
    ") WHERE file_ref IS NOT NULL;\n"
    "CREATE INDEX idx_sync_note_own_flags ON sync_note(stack_id) WHERE file_ref IS NOT NULL AND "
    QUILLORY_OWN_FILE_FLAG_TERM ";\n"
    "CREATE INDEX idx_sync_note_tombstones ON sync_note(stack_id) WHERE file_ref IS NULL AND "
    QUILLORY_BASE_TOMBSTONE_TERM ";\n"
    "CREATE TABLE sync_note_away (stack_id TEXT NOT NULL, note_id TEXT NOT NULL, PRIMARY KEY (stack_id, note_id)) "
    "WITHOUT ROWID;\n"
    "INSERT INTO sync_note_away (stack_id, note_id) SELECT stack_id, note_id FROM sync_note sn WHERE file_ref IS "
    "NOT NULL AND NOT EXISTS (SELECT 1 FROM notes n WHERE n.id = sn.note_id AND n.stack_id = sn.stack_id);\n"
    "CREATE TRIGGER sync_note_away_deleted AFTER DELETE ON notes BEGIN " QUILLORY_AWAY_FROM("old.stack_id", "old.id")
    " END;\n"
    "CREATE TRIGGER sync_note_away_moved AFTER UPDATE OF stack_id ON notes WHEN old.stack_id IS NOT new.stack_id "
    "BEGIN " QUILLORY_AWAY_FROM("old.stack_id", "old.id") " END;\n"
    "CREATE TRIGGER sync_note_away_written AFTER INSERT ON sync_note WHEN new.file_ref IS NOT NULL BEGIN "
    QUILLORY_AWAY_FROM("new.stack_id", "new.note_id") " END;\n"
    "CREATE TRIGGER sync_note_away_rewritten AFTER UPDATE OF stack_id, note_id, file_ref ON sync_note WHEN "
    "new.file_ref IS NOT NULL BEGIN " QUILLORY_AWAY_FROM("new.stack_id", "new.note_id") " END;\n";
#undef QUILLORY_AWAY_FROM

// A synced stack's manual order, as the order that won last names its notes:
// `sync_order_place` holds each named note's place (its last position along
// the pinned list, then the manual list). A note that becomes a live note of
// a synced stack (arrives, moves in, comes back from the trash or archive)
// takes its place, or 0 when the order does not name it, so PCs that agree on
// the order agree on every position whatever turn a note came in. Existing
// stores start from the ranks their notes hold.
#define QUILLORY_TAKE_PLACE                                                                                     \
  "UPDATE notes SET manual_rank = coalesce((SELECT p.place FROM sync_order_place p WHERE p.stack_id = "        \
  "new.stack_id AND p.note_id = new.id), 0) WHERE id = new.id;"
#define QUILLORY_LIVE_IN_SYNCED_STACK                                                                            \
  "new.deleted_at IS NULL AND new.archived_at IS NULL AND EXISTS (SELECT 1 FROM stacks s WHERE s.id = "        \
  "new.stack_id AND s.sync <> 'off')"
constexpr const char* kStep25 =
    "CREATE TABLE sync_order_place (stack_id TEXT NOT NULL, note_id TEXT NOT NULL, place INTEGER NOT NULL, "
    "PRIMARY KEY (stack_id, note_id)) WITHOUT ROWID;\n"
    "INSERT INTO sync_order_place (stack_id, note_id, place) SELECT n.stack_id, n.id, n.manual_rank FROM notes n "
    "JOIN stacks s ON s.id = n.stack_id WHERE s.sync <> 'off' AND n.manual_rank > 0 AND n.deleted_at IS NULL AND "
    "n.archived_at IS NULL;\n"
    "CREATE TRIGGER sync_order_place_arrived AFTER INSERT ON notes WHEN " QUILLORY_LIVE_IN_SYNCED_STACK
    " AND EXISTS (SELECT 1 FROM sync_order_place p WHERE p.stack_id = new.stack_id AND p.note_id = new.id) BEGIN "
    QUILLORY_TAKE_PLACE " END;\n"
    "CREATE TRIGGER sync_order_place_moved AFTER UPDATE OF stack_id ON notes WHEN old.stack_id IS NOT "
    "new.stack_id AND " QUILLORY_LIVE_IN_SYNCED_STACK " BEGIN " QUILLORY_TAKE_PLACE " END;\n"
    "CREATE TRIGGER sync_order_place_restored AFTER UPDATE OF deleted_at, archived_at ON notes WHEN "
    "(old.deleted_at IS NOT NULL OR old.archived_at IS NOT NULL) AND " QUILLORY_LIVE_IN_SYNCED_STACK
    " BEGIN " QUILLORY_TAKE_PLACE " END;\n";
#undef QUILLORY_TAKE_PLACE
#undef QUILLORY_LIVE_IN_SYNCED_STACK

// A file imported in several transactions writes its notes under a pending
// mark (a row of import_pending); readers skip notes whose mark still has its
// row, so the file shows whole when that one row goes. AUTOINCREMENT: a spent
// mark's id is never handed out again, so a note's old mark stays spent.
constexpr const char* kStep26 =
    "CREATE TABLE import_pending (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, started_at TEXT NOT "
    "NULL);\n"
    "ALTER TABLE notes ADD COLUMN import_mark INTEGER;\n"
    "CREATE INDEX idx_notes_import_mark ON notes(import_mark, stack_id) WHERE import_mark IS NOT NULL;\n";

// A secret's Claude-visible text used to be the label the Vault would suggest,
// which for a short secret is the whole secret. Clearing it drops it from
// Claude's full-text index at once (through the update trigger) and leaves it
// to the background preparation to store the mask in its place.
constexpr const char* kStep27 =
    "UPDATE bodies SET claude_text = NULL, claude_mask = NULL WHERE note_id IN (SELECT id FROM notes WHERE kind = "
    "'secret');\n";

// Step 28: a note's tag links written together rebuild its notes_fts row
// once, not once per link (each rebuild reads all the note's tags, so a note
// given thousands of tags one link at a time cost the square of their
// number). While a note has a row in fts_tags_held the link triggers leave its
// full-text row alone; deleting that row rebuilds it from all the note's
// links, as the link triggers would have.
std::string step28() {
  std::string sql =
      "CREATE TABLE fts_tags_held (note_id TEXT PRIMARY KEY) WITHOUT ROWID;\n"
      "DROP TRIGGER note_tags_ai;\n"
      "DROP TRIGGER note_tags_ad;\n";
  sql += notes_fts_keyed_trigger(
      "note_tags_ai",
      "AFTER INSERT ON note_tags WHEN NOT EXISTS (SELECT 1 FROM fts_tags_held WHERE note_id = NEW.note_id)",
      "= NEW.note_id", false);
  sql += "\n";
  sql += notes_fts_keyed_trigger(
      "note_tags_ad",
      "AFTER DELETE ON note_tags WHEN NOT EXISTS (SELECT 1 FROM fts_tags_held WHERE note_id = OLD.note_id)",
      "= OLD.note_id", false);
  sql += "\n";
  sql += notes_fts_keyed_trigger("fts_tags_held_ad", "AFTER DELETE ON fts_tags_held", "= OLD.note_id", false);
  return sql;
}

std::array<std::string, kSchemaVersion> build_steps() {
  return {
      step1(),
      "ALTER TABLE attachments ADD COLUMN in_sealed_note INTEGER NOT NULL DEFAULT 0 CHECK (in_sealed_note IN (0, 1));",
      "CREATE TABLE export_files (path TEXT PRIMARY KEY, digest TEXT NOT NULL);",
      "ALTER TABLE notes ADD COLUMN manual_rank INTEGER NOT NULL DEFAULT 0;",
      kStep5,
      "CREATE TABLE reminder_deliveries(note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,"
      "due_at TEXT NOT NULL,PRIMARY KEY(note_id,due_at));",
      "CREATE TABLE organization_dismissals(note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,"
      "kind TEXT NOT NULL,target TEXT NOT NULL,dismissed_at TEXT NOT NULL,PRIMARY KEY(note_id,kind,target));",
      "-- The body format gained headings h1 to h3, horizontal rules, text alignment, a span's letter-case "
      "look and table cells that span columns and rows; stored bodies stay valid as they are.",
      "ALTER TABLE notes ADD COLUMN repeat TEXT;",
      kStep10,
      kStep11,
      kStep12,
      kStep13,
      kStep14,
      kStep15,
      "ALTER TABLE sync_stack ADD COLUMN recover TEXT;",
      "ALTER TABLE sync_stack ADD COLUMN own_hashes TEXT NOT NULL DEFAULT '[]';",
      "ALTER TABLE stacks ADD COLUMN added_from TEXT;",
      "ALTER TABLE vault_remote ADD COLUMN drive TEXT;",
      "ALTER TABLE notes ADD COLUMN show_more INTEGER NOT NULL DEFAULT 0;",
      kStep21,
      kStep22,
      step23(),
      kStep24,
      kStep25,
      kStep26,
      kStep27,
      step28(),
  };
}

}  // namespace

std::span<const std::string> migration_steps() {
  static const std::array<std::string, kSchemaVersion> steps = build_steps();
  return steps;
}

}  // namespace quillory
