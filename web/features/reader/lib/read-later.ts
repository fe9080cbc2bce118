import type { ActionMenuEntry } from "@/components/ui/action-menu";
import type { Item } from "@/lib/api/records";

/**
 * The article menu's read-later entry ("Send to …", "Read Later", "Relink").
 * The read-later screens provide it; the route that shows the reader hands it
 * in, so the reader knows nothing of integrations.
 */
export interface ReadLaterMenu {
  /** The entry for this item, or null when the menu offers none. */
  entry(item: Item): ActionMenuEntry | null;
}
