import { PodcastsHome } from "@/features/podcasts";

export default function Page() {
  return <PodcastsHome />;
}
