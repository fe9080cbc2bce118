import { AccountScreen } from "@/features/account";
import { OpmlSettings } from "@/features/opml";

export default function Page() {
  return (
    <AccountScreen
      importExport={
        <div className="px-4">
          <OpmlSettings />
        </div>
      }
    />
  );
}
