import { SavedEpisodesScreen } from "@/features/podcasts";

export default function Page() {
  return <SavedEpisodesScreen />;
}
