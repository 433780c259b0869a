// Every back-end command the page calls, as a named function: the wire name
// and the shape of its arguments live here and nowhere else. Each function
// takes the command's arguments as one object with the wire's field names
// (nothing for a command without arguments) and returns `invokeCommand`'s
// promise unchanged: the command's answer, or a rejection with a
// CommandError. Reads that a screen keeps fresh go through `useQuery` with
// a descriptor from `reads`.
import { invokeCommand } from './bridge.js'

// The fields whose value is given: an optional field left out is not sent.
const given = (fields) => Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined))

// Calls the command a read descriptor names, once.
const run = ({ command, args }) => invokeCommand(command, args)

/**
 * The reads a screen keeps fresh, each as a descriptor {command, args} for
 * `useQuery`. A command without arguments reads with `{}`: that is both what
 * goes over the wire and part of the key the hook keeps answers under.
 */
export const reads = Object.freeze({
  /** A stack's stream rows for `query` ({stackId, filter, sort, tag}). */
  streamIndex: ({ query }) => ({ command: 'stream_index', args: { query } }),
  notesRemoved: ({ trashed, limit }) => ({ command: 'notes_removed', args: { trashed, limit } }),
  linkPreview: ({ noteId }) => ({ command: 'link_preview', args: { noteId } }),
  tagList: () => ({ command: 'tag_list', args: {} }),
  stackList: ({ includeArchived }) => ({ command: 'stack_list', args: { includeArchived } }),
  stackListWithCounts: ({ includeArchived }) => ({ command: 'stack_list_with_counts', args: { includeArchived } }),
  hotkeyStatus: () => ({ command: 'hotkey_status', args: {} }),
  hotkeyBannerDismissed: () => ({ command: 'hotkey_banner_dismissed', args: {} }),
  organizationSettings: () => ({ command: 'organization_settings', args: {} }),
  linkTitlesEnabled: () => ({ command: 'link_titles_enabled', args: {} }),
  tagListWithCounts: () => ({ command: 'tag_list_with_counts', args: {} }),
  smartStackList: () => ({ command: 'smart_stack_list', args: {} }),
  /** A smart stack's own stream rows. */
  smartStackIndex: ({ id }) => ({ command: 'smart_stack_index', args: { id } }),
  generalSettings: () => ({ command: 'general_settings', args: {} }),
  appearanceSettings: () => ({ command: 'appearance_settings', args: {} }),
  detectionSettings: () => ({ command: 'detection_settings', args: {} }),
  editorPreferences: () => ({ command: 'editor_preferences', args: {} }),
  vaultStatus: () => ({ command: 'vault_status', args: {} }),
  vaultSettings: () => ({ command: 'vault_settings', args: {} }),
  vaultDriveKey: () => ({ command: 'vault_drive_key', args: {} }),
  helloStatus: () => ({ command: 'hello_status', args: {} }),
  backupSettings: () => ({ command: 'backup_settings', args: {} }),
  listSnapshots: () => ({ command: 'list_snapshots', args: {} }),
  claudeSuggestions: ({ noteId }) => ({ command: 'claude_suggestions', args: { noteId } }),
  organizationHints: ({ stackId }) => ({ command: 'organization_hints', args: { stackId } }),
  claudeLastAsked: () => ({ command: 'claude_last_asked', args: {} }),
  claudeCodeCommand: () => ({ command: 'claude_code_command', args: {} }),
  appVersion: () => ({ command: 'app_version', args: {} }),
  syncAccounts: () => ({ command: 'sync_accounts', args: {} }),
  syncStatus: () => ({ command: 'sync_status', args: {} }),
  syncOptions: () => ({ command: 'sync_options', args: {} }),
  syncWaiting: () => ({ command: 'sync_waiting', args: {} }),
  syncHeld: () => ({ command: 'sync_held', args: {} }),
  themeShelfEnabled: () => ({ command: 'theme_shelf_enabled', args: {} }),
  /** The font family names installed on this PC. */
  installedFonts: () => ({ command: 'installed_fonts', args: {} }),
})

// Notes.

/** Creates a note in a stack from `new` ({html, color, kind, dueAt, createdAt, hashtags, …}). */
export const noteCreate = ({ stackId, new: note }) => invokeCommand('note_create', { stackId, new: note })
export const noteGet = ({ id }) => invokeCommand('note_get', { id })
export const notesByIds = ({ ids }) => invokeCommand('notes_by_ids', { ids })
/** One note as {plain, markdown, ai, html}; with a `palette` (128 colours) `html` is a styled document. */
export const copyNoteFormats = ({ noteId, palette }) => invokeCommand('copy_note_formats', given({ noteId, palette }))
/** Changes the fields a `patch` names (html, color, dueAt, kind, checked, baseBodyStamp, …). */
export const noteUpdate = ({ id, patch }) => invokeCommand('note_update', { id, patch })
export const notePin = ({ id, pinned }) => invokeCommand('note_pin', { id, pinned })
export const noteSetColor = ({ id, color }) => invokeCommand('note_set_color', { id, color })
export const noteSetTags = ({ id, tagNames }) => invokeCommand('note_set_tags', { id, tagNames })
export const noteSetShowMore = ({ id, showMore }) => invokeCommand('note_set_show_more', { id, showMore })
export const noteTouch = ({ id }) => invokeCommand('note_touch', { id })
export const noteMoveToStack = ({ id, stackId }) => invokeCommand('note_move_to_stack', { id, stackId })
/** Moves a note to just before `beforeId` (null: to the end) in a manually sorted stack. */
export const noteReorder = ({ stackId, id, beforeId }) => invokeCommand('note_reorder', { stackId, id, beforeId })
export const noteArchive = ({ ids }) => invokeCommand('note_archive', { ids })
export const noteUnarchive = ({ ids }) => invokeCommand('note_unarchive', { ids })
/** Moves notes to Trash; with `onlyTrash` it refuses rather than delete any for good. */
export const noteTrash = ({ ids, onlyTrash }) => invokeCommand('note_trash', given({ ids, onlyTrash }))
export const noteRestore = ({ ids }) => invokeCommand('note_restore', { ids })
export const notePurge = ({ ids }) => invokeCommand('note_purge', { ids })
export const trashEmpty = () => invokeCommand('trash_empty')
/** One select-mode action over many notes. */
export const noteBulk = ({ ids, action }) => invokeCommand('note_bulk', { ids, action })
export const noteMerge = ({ ids }) => invokeCommand('note_merge', { ids })
/** A stack's stream rows for `query` ({stackId, filter, sort, tag}), once. */
export const streamIndex = (fields) => run(reads.streamIndex(fields))

// Tags.

export const tagList = () => run(reads.tagList())
export const tagListWithCounts = () => run(reads.tagListWithCounts())
export const tagSetColor = ({ id, color }) => invokeCommand('tag_set_color', { id, color })
export const tagRename = ({ id, newName }) => invokeCommand('tag_rename', { id, newName })
/** Folds the tags `fromIds` into the tag `intoId`. */
export const tagMerge = ({ fromIds, intoId }) => invokeCommand('tag_merge', { fromIds, intoId })
export const tagDelete = ({ id }) => invokeCommand('tag_delete', { id })

// Stacks and smart stacks.

export const stackList = (fields) => run(reads.stackList(fields))
/** Creates a stack from `new` ({name, color, theme}). */
export const stackCreate = ({ new: stack }) => invokeCommand('stack_create', { new: stack })
export const stackUpdate = ({ id, patch }) => invokeCommand('stack_update', { id, patch })
export const stackArchive = ({ id }) => invokeCommand('stack_archive', { id })
export const stackUnarchive = ({ id }) => invokeCommand('stack_unarchive', { id })
export const stackReorder = ({ ids }) => invokeCommand('stack_reorder', { ids })
/** Opens the native menu of a stack tab at (x, y) in device pixels. */
export const stackMenu = ({ stackId, x, y, claude }) => invokeCommand('stack_menu', { stackId, x, y, claude })
/** Saves a smart stack's `input` ({name, filter, sort, tag, view}). */
export const smartStackSave = ({ id, input }) => invokeCommand('smart_stack_save', { id, input })
export const smartStackRemove = ({ id }) => invokeCommand('smart_stack_remove', { id })

// Capture.

/** What the capture box detects in a body; `options` only where the caller has detection settings. */
export const captureDetect = ({ html, options }) => invokeCommand('capture_detect', given({ html, options }))
export const captureNeighborColor = ({ stackId }) => invokeCommand('capture_neighbor_color', { stackId })
export const quickCaptureCount = ({ text }) => invokeCommand('quick_capture_count', { text })
export const quickCaptureRead = ({ path }) => invokeCommand('quick_capture_read', { path })
export const quickCaptureCommit = ({ stackId, text, colors, vaulted }) => invokeCommand('quick_capture_commit', { stackId, text, colors, vaulted })
export const smartPaste = ({ text }) => invokeCommand('smart_paste', { text })
/** Stores a picture's bytes; this command alone takes raw bytes rather than an object. */
export const attachmentAdd = (bytes) => invokeCommand('attachment_add', bytes)
export const attachmentPickImage = () => invokeCommand('attachment_pick_image')
export const fetchLinkTitle = ({ noteId }) => invokeCommand('fetch_link_title', { noteId })
export const smartRevealPath = ({ path }) => invokeCommand('smart_reveal_path', { path })

// Search.

/** `query` is {text, limit}. */
export const search = ({ query }) => invokeCommand('search', { query })
export const searchVault = ({ query }) => invokeCommand('search_vault', { query })

// Settings, store and Vault.

/** Applies a settings `patch` of {op, value} changes. */
export const setGeneralSettings = ({ patch }) => invokeCommand('set_general_settings', { patch })
export const installedThemes = () => invokeCommand('installed_themes')
/** Applies an appearance `patch`; answers the whole appearance settings. */
export const setAppearanceSettings = ({ patch }) => invokeCommand('set_appearance_settings', { patch })
/** Answers the switch's new value. */
export const setThemeShelfEnabled = ({ enabled }) => invokeCommand('set_theme_shelf_enabled', { enabled })
export const storeStatus = () => invokeCommand('store_status')
export const storeRetry = () => invokeCommand('store_retry')
export const vaultLock = () => invokeCommand('vault_lock')
export const vaultStatus = () => run(reads.vaultStatus())
export const vaultDriveKey = () => run(reads.vaultDriveKey())

// The Vault. A passphrase goes only into the one call that uses it; the
// bridge never logs arguments.

export const vaultUnlock = ({ passphrase, minutes }) => invokeCommand('vault_unlock', { passphrase, minutes })
export const helloUnlock = ({ minutes }) => invokeCommand('hello_unlock', { minutes })
export const vaultCreate = ({ passphrase, minutes }) => invokeCommand('vault_create', { passphrase, minutes })
/** `oldPassphrase` only while this PC's own passphrase is asked for. */
export const vaultAdopt = ({ passphrase, oldPassphrase, keyId }) => invokeCommand('vault_adopt', given({ passphrase, oldPassphrase, keyId }))
export const vaultKeepOwnKey = ({ keyId }) => invokeCommand('vault_keep_own_key', { keyId })
export const noteCreateVaulted = ({ stackId, new: note }) => invokeCommand('note_create_vaulted', { stackId, new: note })
export const vaultSuggestLabel = ({ noteId }) => invokeCommand('vault_suggest_label', { noteId })
export const vaultNote = ({ noteId, label }) => invokeCommand('vault_note', { noteId, label })
export const vaultNotes = ({ ids }) => invokeCommand('vault_notes', { ids })
export const vaultRelabel = ({ noteId, label }) => invokeCommand('vault_relabel', { noteId, label })
export const unvaultNote = ({ noteId }) => invokeCommand('unvault_note', { noteId })
export const vaultReveal = ({ noteId }) => invokeCommand('vault_reveal', { noteId })
export const vaultCopy = ({ noteId, secretOnly }) => invokeCommand('vault_copy', { noteId, secretOnly })
export const setVaultSettings = ({ patch }) => invokeCommand('set_vault_settings', { patch })
export const vaultChangePassphrase = ({ oldPassphrase, newPassphrase }) => invokeCommand('vault_change_passphrase', { oldPassphrase, newPassphrase })
export const helloEnable = ({ passphrase }) => invokeCommand('hello_enable', { passphrase })
export const helloDisable = () => invokeCommand('hello_disable')
export const dismissHotkeyBanner = () => invokeCommand('dismiss_hotkey_banner')
export const setDetectionSettings = ({ patch }) => invokeCommand('set_detection_settings', { patch })
export const setEditorPreferences = ({ patch }) => invokeCommand('set_editor_preferences', { patch })
export const setOrganizationSettings = ({ patch }) => invokeCommand('set_organization_settings', { patch })
export const setLinkTitlesEnabled = ({ enabled }) => invokeCommand('set_link_titles_enabled', { enabled })
export const tipPromptDue = () => invokeCommand('tip_prompt_due')
export const tipPromptShown = ({ day }) => invokeCommand('tip_prompt_shown', { day })

// Backups and exports.

/** Saves the whole backup record; answers the stored one. */
export const setBackupSettings = ({ settings }) => invokeCommand('set_backup_settings', { settings })
export const snapshotNow = () => invokeCommand('snapshot_now')
/** Opens the folder dialog; answers the new settings, or null when cancelled. */
export const backupPickMirrorFolder = () => invokeCommand('backup_pick_mirror_folder')
export const backupClearMirrorFolder = () => invokeCommand('backup_clear_mirror_folder')
/** Answers {snapshot, preRestore, warning}. */
export const restoreSnapshot = ({ id }) => invokeCommand('restore_snapshot', { id })
export const deleteSnapshot = ({ id }) => invokeCommand('delete_snapshot', { id })
export const syncStatus = () => invokeCommand('sync_status')
/** Answers null when the save dialog was cancelled, else {exported, omittedVault}. */
export const exportStackText = ({ stackId }) => invokeCommand('export_stack_text', { stackId })
/** `options` is {stackId, format, spans, palette, includeVault, confirmed}; answers as exportStackText. */
export const exportRich = ({ options }) => invokeCommand('export_rich', { options })

// Sync.

/** Tells the worker whether the Sync page is shown. */
export const syncPanel = ({ open }) => invokeCommand('sync_panel', { open })
/** Runs the browser sign-in for `drive` ('drive' or 'onedrive'); resolves when it has ended. */
export const syncConnect = ({ drive }) => invokeCommand('sync_connect', { drive })
export const syncConnectCancel = ({ drive }) => invokeCommand('sync_connect_cancel', { drive })
export const syncDisconnect = ({ drive }) => invokeCommand('sync_disconnect', { drive })
export const syncNow = () => invokeCommand('sync_now')
/** Adds a drive's stack to this PC; answers the new stack. */
export const syncAdd = ({ drive, stackId }) => invokeCommand('sync_add', { drive, stackId })
/** Both answer the new {vault, attachments}. */
export const syncSetVault = ({ on }) => invokeCommand('sync_set_vault', { on })
export const syncSetAttachments = ({ on }) => invokeCommand('sync_set_attachments', { on })
/** Answers the deletion question asked at `asked`. */
export const syncAnswerDeletes = ({ stackId, keep, asked }) => invokeCommand('sync_answer_deletes', { stackId, keep, asked })
/** `answer` is discard, keepPlain or sealHere; answers {tidyLater, backupNotRefreshed}. */
export const syncAnswerHeld = ({ noteId, answer }) => invokeCommand('sync_answer_held', { noteId, answer })

// The Pop window.

export const popStack = () => invokeCommand('pop_stack')
export const popOpened = () => invokeCommand('pop_opened')
/** Pops `new` into `stackId` (null: the Pop window's own stack); answers the stack's name. */
export const popSubmit = ({ stackId, new: note, vault }) => invokeCommand('pop_submit', { stackId, new: note, vault })
export const popHandoff = ({ id, html, vault, stackId }) => invokeCommand('pop_handoff', { id, html, vault, stackId })
export const popClose = () => invokeCommand('pop_close')

// The window and the shell's answers to its requests.

export const takeOpenNote = () => invokeCommand('take_open_note')
export const flushDone = ({ id }) => invokeCommand('flush_done', { id })
/** Quits the program as the tray's Quit does: the page is flushed first. */
export const appQuit = () => invokeCommand('app_quit')
export const claudeSelection = ({ id, selection }) => invokeCommand('claude_selection', { id, selection })
export const editorMenuState = ({ requestId, state }) => invokeCommand('editor_menu_state', { requestId, state })
export const openerOpenUrl = ({ url }) => invokeCommand('plugin:opener|open_url', { url })
export const windowMinimize = ({ label }) => invokeCommand('plugin:window|minimize', { label })
export const windowToggleMaximize = ({ label }) => invokeCommand('plugin:window|toggle_maximize', { label })
export const windowClose = ({ label }) => invokeCommand('plugin:window|close', { label })
export const windowIsMaximized = ({ label }) => invokeCommand('plugin:window|is_maximized', { label })
/** `value` is a hex colour. */
export const windowSetBackgroundColor = ({ label, value }) => invokeCommand('plugin:window|set_background_color', { label, value })

// Claude's suggestions and the local organisation suggestions.

/** Answers {row, undo}: the edited note and the record that undoes the edit. */
export const claudeSuggestionAccept = ({ id }) => invokeCommand('claude_suggestion_accept', { id })
export const claudeSuggestionDiscard = ({ id }) => invokeCommand('claude_suggestion_discard', { id })
/** `undo` is the accept answer's record, passed back unchanged; answers the note. */
export const claudeSuggestionUndo = ({ undo }) => invokeCommand('claude_suggestion_undo', { undo })
export const claudeSuggestionAddTag = ({ id, name }) => invokeCommand('claude_suggestion_add_tag', { id, name })
export const claudeSuggestionAddAll = ({ id }) => invokeCommand('claude_suggestion_add_all', { id })
export const claudeSuggestionDismiss = ({ id }) => invokeCommand('claude_suggestion_dismiss', { id })
export const organizationApply = ({ stackId, noteId, kind, target }) => invokeCommand('organization_apply', { stackId, noteId, kind, target })
export const organizationDismiss = ({ noteId, kind, target }) => invokeCommand('organization_dismiss', { noteId, kind, target })
/** Answers opened or shown. */
export const claudeDesktopAdd = () => invokeCommand('claude_desktop_add')
// The text import.

/** Opens the file dialog; answers the chosen paths ([] when cancelled). */
export const importPickFiles = () => invokeCommand('import_pick_files')
/** `opts` is {newestAtTop}; answers {files} of file previews. */
export const importPreview = ({ paths, opts }) => invokeCommand('import_preview', { paths, opts })
export const importCheck = ({ plan }) => invokeCommand('import_check', { plan })
export const importCommit = ({ plan }) => invokeCommand('import_commit', { plan })
export const takeImportReport = () => invokeCommand('take_import_report')
/** Keeps the answers of a preview (ranges and choices, no text) for the next start. */
export const importAnswersHold = ({ held }) => invokeCommand('import_answers_hold', { held })
export const takeImportAnswers = () => invokeCommand('take_import_answers')
export const takeOpenFiles = () => invokeCommand('take_open_files')
// Theme packages, the theme editor and the theme shelf.

/** Opens the picker; answers null when cancelled, else {ticket, preview: {manifest, collision, builtIn}}. */
export const themePickImport = ({ folder }) => invokeCommand('theme_pick_import', { folder })
export const themeCancelImport = ({ ticket }) => invokeCommand('theme_cancel_import', { ticket })
/** `policy` is reject, replace or keepBoth; answers the installed theme. */
export const themeInstall = ({ ticket, policy }) => invokeCommand('theme_install', { ticket, policy })
/** `previewPng` is the preview picture's bytes; answers false when the save dialog was cancelled. */
export const themeExport = ({ id, previewPng }) => invokeCommand('theme_export', { id, previewPng })
/** Answers {app, stacks: [{id, name, archived}]}. */
export const themeReferences = ({ id }) => invokeCommand('theme_references', { id })
export const themeRemove = ({ id }) => invokeCommand('theme_remove', { id })
export const themeOpenFolder = ({ id }) => invokeCommand('theme_open_folder', { id })
/** Answers {ticket, manifest, css}. */
export const themeEditBegin = ({ id }) => invokeCommand('theme_edit_begin', { id })
/** Answers {css} for the edited manifest, or fails with why it cannot be used. */
export const themeEditPreview = ({ ticket, manifest }) => invokeCommand('theme_edit_preview', { ticket, manifest })
export const themeEditSave = ({ ticket, manifest, newId }) => invokeCommand('theme_edit_save', { ticket, manifest, newId })
export const themeEditCancel = ({ ticket }) => invokeCommand('theme_edit_cancel', { ticket })
/** Answers [{id, name, feel, bytes, catalog, state}]. */
export const themeShelfList = () => invokeCommand('theme_shelf_list')
/** Answers the picture's WebP bytes as an ArrayBuffer. */
export const themeShelfThumb = ({ id, mode }) => invokeCommand('theme_shelf_thumb', { id, mode })
export const themeShelfAdd = ({ id }) => invokeCommand('theme_shelf_add', { id })
/** Answers {ticket, preview} as themePickImport does. */
export const themeShelfPrepare = ({ id }) => invokeCommand('theme_shelf_prepare', { id })
