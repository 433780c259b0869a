// Counted nouns and byte sizes as every screen writes them.

const grouped = new Intl.NumberFormat('en-US')
const oneDecimal = new Intl.NumberFormat('en-US', { minimumFractionDigits: 1, maximumFractionDigits: 1 })

/** "1 file", "0 files", "1,204 files". */
export function countLabel(n, singular, plural) {
  return `${grouped.format(n)} ${n === 1 ? singular : plural}`
}

const KB = 1024
const MB = 1048576
const GB = 1073741824

export function formatBytes(bytes) {
  if (bytes < KB) return countLabel(bytes, 'byte', 'bytes')
  if (bytes < MB) return `${grouped.format(Math.round(bytes / KB))} KB`
  if (bytes < GB) return `${oneDecimal.format(bytes / MB)} MB`
  return `${oneDecimal.format(bytes / GB)} GB`
}
