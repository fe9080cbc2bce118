"use client";

import { useState } from "react";
import { AppLink as Link } from "@/components/ui/app-link";
import { DropdownMenu, Dialog } from "radix-ui";
import { toast } from "sonner";
import { ChevronsUpDown, CircleUser, Keyboard, LogOut, Settings, BookOpen, Download, Mail } from "lucide-react";
import { authClient } from "@/lib/auth/client";
import { signOut } from "@/lib/auth/sign-out";
import { isInShell, openExternal } from "@/lib/shell/bridge";
import { serviceAddresses } from "@/lib/config";
import { useAppVersion } from "./use-app-version";

/** The service's documentation and download pages, on its web origin. */
const DOCS_URL = `${serviceAddresses.webOrigin}/docs`;
const APPS_URL = `${serviceAddresses.webOrigin}/download`;

function openOutside(url: string) {
  if (isInShell()) openExternal(url).catch(() => undefined);
  else window.open(url, "_blank", "noopener");
}

const itemClass =
  "flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm text-ink outline-none data-[highlighted]:bg-surface";

export function UserMenu({ compact = false, allowShortcuts = true }: { compact?: boolean; allowShortcuts?: boolean }) {
  const { data } = authClient.useSession();
  const user = data?.user;
  const label = user?.name || user?.email || "User";
  const version = useAppVersion();
  const [shortcutsOpen, setShortcutsOpen] = useState(false);

  return (
    <>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger
          aria-label="User menu"
          className="flex w-full items-center gap-2 rounded-lg px-2 py-2 text-left text-sm text-ink hover:bg-surface focus-visible:outline-2 focus-visible:outline-accent"
        >
          <CircleUser className="size-5 shrink-0 text-muted" aria-hidden />
          {!compact && (
            <>
              <span className="min-w-0 flex-1 truncate">{label}</span>
              <ChevronsUpDown className="size-4 text-muted" aria-hidden />
            </>
          )}
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content
            side="top"
            align="start"
            sideOffset={6}
            className="z-50 min-w-56 rounded-xl border border-line bg-raised p-1 shadow-lg"
          >
            <DropdownMenu.Label className="px-2 py-1.5 text-xs text-muted">Tarvine v{version}</DropdownMenu.Label>
            <DropdownMenu.Separator className="my-1 h-px bg-line" />
            <DropdownMenu.Item asChild className={itemClass}>
              <Link href="/contact">
                <Mail className="size-4" aria-hidden /> Contact
              </Link>
            </DropdownMenu.Item>
            <DropdownMenu.Item className={itemClass} onSelect={() => openOutside(DOCS_URL)}>
              <BookOpen className="size-4" aria-hidden /> Docs
            </DropdownMenu.Item>
            <DropdownMenu.Item className={itemClass} onSelect={() => openOutside(APPS_URL)}>
              <Download className="size-4" aria-hidden /> Get Apps
            </DropdownMenu.Item>
            <DropdownMenu.Item asChild className={itemClass}>
              <Link href="/settings/account">
                <Settings className="size-4" aria-hidden /> Settings
              </Link>
            </DropdownMenu.Item>
            {allowShortcuts && (
              <DropdownMenu.Item className={itemClass} onSelect={() => setShortcutsOpen(true)}>
                <Keyboard className="size-4" aria-hidden /> Shortcuts
              </DropdownMenu.Item>
            )}
            <DropdownMenu.Separator className="my-1 h-px bg-line" />
            <DropdownMenu.Item
              className={itemClass}
              onSelect={async () => {
                const error = await signOut();
                if (error) toast.error(error);
              }}
            >
              <LogOut className="size-4" aria-hidden /> Sign Out
            </DropdownMenu.Item>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      {allowShortcuts && (
        <Dialog.Root open={shortcutsOpen} onOpenChange={setShortcutsOpen}>
          <Dialog.Portal>
            <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
            <Dialog.Content className="fixed left-1/2 top-1/2 z-50 w-[min(28rem,90vw)] -translate-x-1/2 -translate-y-1/2 rounded-2xl border border-line bg-raised p-6 shadow-xl">
              <Dialog.Title className="text-lg font-semibold text-ink">Keyboard Shortcuts</Dialog.Title>
              <Dialog.Description className="sr-only">Keyboard shortcuts of the reader</Dialog.Description>
            </Dialog.Content>
          </Dialog.Portal>
        </Dialog.Root>
      )}
    </>
  );
}
