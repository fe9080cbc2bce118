// The folder record as the service answers it in the sidebar and the folder list, with unread
// totals that include subfolders. Shared by the service and the web app like the item record.

export interface FolderRecord {
  id: string;
  name: string;
  parent_id: string | null;
  depth: number;
  is_pinned: boolean;
  unread_count: number;
  feed_count: number;
  created_at: string;
}
