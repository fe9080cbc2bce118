"use client";

// The user menu itself, loaded when it is first opened (see user-menu.tsx).

import { AppLink as Link } from "@/components/ui/app-link";
import { DropdownMenu } from "radix-ui";
import { useFirstOpening, type FirstOpening } from "@/components/ui/menu-opening";
import { toast } from "@/lib/toast";
import { Keyboard, LogOut, Settings, BookOpen, Download, Mail } from "lucide-react";
import { signOut } from "@/lib/auth/sign-out";
import { isInShell, openExternal } from "@/lib/shell/bridge";
import { serviceAddresses } from "@/lib/config";
import { useAppVersion } from "./use-app-version";
import { useShortcutsDialog } from "./shortcuts-state";
import { UserMenuButton, type UserMenuProps } from "./user-menu-button";

const { docsUrl: DOCS_URL, appsUrl: APPS_URL } = serviceAddresses;

function openOutside(url: string) {
  if (isInShell()) openExternal(url).catch(() => undefined);
  else window.open(url, "_blank", "noopener");
}

const itemClass =
  "flex cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-sm text-ink outline-none data-[highlighted]:bg-surface";

export function UserMenuContent({
  compact = false,
  allowShortcuts = true,
  opening,
}: UserMenuProps & { opening: FirstOpening }) {
  const version = useAppVersion();
  const contentRef = useFirstOpening(opening);

  // It mounts already open: the press that loaded it opened it. Not modal, like the action menus:
  // a modal menu marks the page aria-hidden while its controls stay focusable.
  return (
    <DropdownMenu.Root modal={false} defaultOpen>
      <DropdownMenu.Trigger asChild>
        <UserMenuButton compact={compact} />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          side="top"
          align="start"
          sideOffset={6}
          ref={contentRef}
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
            <DropdownMenu.Item className={itemClass} onSelect={() => useShortcutsDialog.getState().setOpen(true)}>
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
  );
}
